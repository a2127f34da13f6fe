#include "platform/routines/routine.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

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

// Position of the last "::" outside template arguments, or npos.
std::size_t lastScopeSeparator(std::string_view name) {
    int depth = 0;
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        if (depth == 0 && name[i] == ':' && name[i + 1] == ':') found = i++;
    }
    return found;
}

// "Ns::Box<int>" -> "Box".
std::string_view plainClassName(std::string_view name) {
    const auto sep = lastScopeSeparator(name);
    if (sep != std::string_view::npos) name = name.substr(sep + 2);
    return name.substr(0, name.find('<'));
}

std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string_view Routine::declaringClass() const {
    if (!_handle) return {};
    const promise_type& promise = _handle.promise();
    const std::string_view name = qualifiedName(promise.signature);
    const auto sep = lastScopeSeparator(name);
    if (sep == std::string_view::npos) return {};
    const std::string_view owner = name.substr(0, sep);
    const auto outer = lastScopeSeparator(owner);
    const std::string_view ownerName = outer == std::string_view::npos ? owner : owner.substr(outer + 2);

    // The owner is a class only for a static member (the compiler says so) or
    // when the first argument is an object of that class; otherwise it is a namespace.
    const bool staticMember = std::string_view(promise.signature).starts_with("static ");
    const bool member = promise.firstParameter &&
                        plainClassName(demangled(*promise.firstParameter)) == plainClassName(ownerName);
    return staticMember || member ? ownerName : std::string_view{};
}

std::string_view Routine::functionName() const {
    if (!_handle) return {};
    const std::string_view name = qualifiedName(_handle.promise().signature);
    const auto sep = lastScopeSeparator(name);
    return sep == std::string_view::npos ? name : name.substr(sep + 2);
}

}  // namespace platform
