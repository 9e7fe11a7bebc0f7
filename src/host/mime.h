#pragma once
// The MIME type a page file is served with.

#include <string>
#include <string_view>

namespace kestrova::host {

// By the key's extension, else by the first bytes (PNG images, fonts), else
// "application/octet-stream". Scripts are always "text/javascript", since the
// page starts workers from them.
std::string_view mime_type(std::string_view key, std::string_view bytes);

// The Content-Type header for a MIME type: text types name UTF-8.
std::string content_type_header(std::string_view mime);

} // namespace kestrova::host
