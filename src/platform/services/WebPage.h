// What the browser build asks of the page it runs in. Only the browser build has an implementation
// (services/web).
#pragma once

#include <string>

namespace engine::web {

// "http://host:port" of the page; empty where there is no page served over http(s) (node, file://).
std::string PageOrigin();


}  // namespace engine::web
