// The link opener: hands an http, https, mailto or tel URL to the desktop's default
// handler (xdg-open, found on PATH, started without a shell). Everything else is
// refused with an error text.
#pragma once

#include <string>

#include "common/result.h"

namespace oq {

Result<void> open_external_url(const std::string& url);

}  // namespace oq
