// The atomic file writer's temporary files. A save writes "." + the target's name +
// ".oq-tmp-<pid>-<n>-<tick>" beside the target and renames it over the target; a crash
// between the two leaves the temporary file behind. These helpers recognise and
// remove such leftovers (at vault open, and before a sync commits the vault).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace oq {

// True for a name the atomic writer gives its temporary files: "." + a name +
// ".oq-tmp-" + three runs of digits joined by "-".
bool is_leftover_temp_name(std::string_view name);

// Removes such files in `folder` and every folder below it (hidden folders and
// node_modules are not entered, links are not followed). Files changed in the last
// few seconds are kept: another program may be writing them right now. Errors are
// skipped. Returns how many were removed.
size_t remove_leftover_temp_files(const std::string& folder);

}  // namespace oq
