// The qualified name of a C++ type, written with dots between namespaces ("VantroGame.VantroExecute").
#pragma once

#include <string>
#include <string_view>

namespace engine {

namespace detail {
template <class T>
constexpr std::string_view RawTypeName() {
    std::string_view f = __PRETTY_FUNCTION__;  // "... [with T = ns::Type; ...]"
    const auto start = f.find("T = ") + 4;
    const auto end = f.find_first_of(";]", start);
    return f.substr(start, end - start);
}
}  // namespace detail

template <class T>
std::string TypeName() {
    std::string name(detail::RawTypeName<T>());
    for (std::size_t pos; (pos = name.find("::")) != std::string::npos;) name.replace(pos, 2, ".");
    return name;
}

}  // namespace engine
