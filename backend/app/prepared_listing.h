// The listing a page asks for right after its opening note, made while the page draws
// that note: the opening note's answer starts it, and the page's listing takes it once
// while fresh (3 s). Its stamps are then taken a little earlier than the page asks,
// and still before any text of the load is read. Only where a core is to spare: on a
// two-core machine the listing's walk slowed the drawing of the very note it follows.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "app/prepared_work.h"
#include "common/result.h"
#include "vault/vault_scan.h"

namespace oq {

class PreparedListing : public PreparedWork<Result<std::vector<NoteEntry>>> {
public:
    explicit PreparedListing(bool ahead = std::thread::hardware_concurrency() >= 4)
        : PreparedWork(std::chrono::seconds(3)), m_ahead(ahead) {}
    void prepare(const std::string& vault_path) {
        if (m_ahead) PreparedWork::prepare(vault_path, [vault_path] { return list_vault(vault_path); });
    }

private:
    bool m_ahead;
};

}  // namespace oq
