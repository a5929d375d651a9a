// orvo_model_cache: where a local model is, and bringing one into the shared model
// folder. A model is present when the local Ollama server runs and its store holds
// the model; otherwise the shared folder (kept outside the app's own data folder, so
// other apps of ours can use it) is looked at, and a model file the app keeps in its
// data folder is adopted into it — by a hard link, or by a copy when the two folders
// lie on different file systems.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace oq::orvo_model_cache {

inline constexpr int kOllamaPort = 11434;
inline constexpr int kOllamaConnectMs = 250;

// The answer of resolve_local_model.
struct LocalModel {
    bool present = false;
    std::string source;  // "ollama", "shared", "adopted" or "missing"
    std::string path;    // the Ollama store for "ollama", else the model's path in the shared folder
};

// The Ollama server accepts a connection on 127.0.0.1:`port` within 250 ms and its
// store's manifests hold the model ("name:tag", the tag "latest" when none is given).
bool ollama_has(const std::string& model, int port = kOllamaPort);

// $OLLAMA_MODELS when set and not empty, else $HOME/.ollama/models (".ollama/models"
// without HOME).
std::string ollama_models_dir();

// Somewhere below `folder` lies a file named `tag` in a folder named `name`.
bool manifest_matches(const std::string& folder, const std::string& name, const std::string& tag);

// $ORVO_SHARED_MODELS_DIR when set and not empty, else the platform's shared model
// folder ($XDG_DATA_HOME/digital.orvo.shared/models, default ~/.local/share/…),
// created with its parents. Errors: "HOME not set", "shared model dir: <reason>".
Result<std::string> shared_root();

struct Resolved {
    std::string path;
    std::string source;  // "shared", "adopted" or "missing"
};

// The model's file in the shared folder: there already ("shared"), adopted from the
// first source folder holding a file of that name ("adopted"), or "missing".
Result<Resolved> resolve(const std::string& model, const std::vector<std::string>& sources);

// Makes `to` a copy of `from` unless something exists at `to`: a hard link when the
// file system allows it, otherwise a copy of the contents and permissions, written
// under a temporary name beside `to` and renamed into place only when complete.
Result<void> adopt_file(const std::string& from, const std::string& to);

// The folders a model file may be adopted from: the app's data folder
// ($XDG_DATA_HOME/digital.orvo.quirn, default ~/.local/share/…) joined with "models";
// none when there is no data folder.
std::vector<std::string> adoption_sources();

// The whole lookup behind the resolve_local_model command.
Result<LocalModel> resolve_local_model(const std::string& model, const std::vector<std::string>& sources,
                                       int ollama_port = kOllamaPort);

}  // namespace oq::orvo_model_cache
