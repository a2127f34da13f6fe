#include "platform/routines/routine.hpp"

namespace platform {
namespace {

// "R Ns::Class::method(args)" -> "Ns::Class::method"; empty when the routine
// is a lambda or the compiler gave no qualified name.
std::string_view qualifiedName(std::string_view signature) {
    if (signature.find("<lambda") != std::string_view::npos) return {};
    const auto paren = signature.find('(');
    std::string_view head = signature.substr(0, paren);
    // Template arguments can hold spaces; the name starts after the last space outside <>.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<') ++depth;
        if (head[i] == '>') --depth;
        if (head[i] == ' ' && depth == 0) start = i + 1;
    }
    return head.substr(start);
}

}  // namespace

std::string_view Routine::declaringClass() const {
    if (!_handle) return {};
    const std::string_view name = qualifiedName(_handle.promise().signature);
    const auto sep = name.rfind("::");
    if (sep == std::string_view::npos) return {};
    std::string_view owner = name.substr(0, sep);
    const auto outer = owner.rfind("::");
    return outer == std::string_view::npos ? owner : owner.substr(outer + 2);
}

std::string_view Routine::functionName() const {
    if (!_handle) return {};
    const std::string_view name = qualifiedName(_handle.promise().signature);
    const auto sep = name.rfind("::");
    return sep == std::string_view::npos ? name : name.substr(sep + 2);
}

}  // namespace platform
