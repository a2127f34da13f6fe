#include "platform/routines/routine.hpp"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

namespace platform {
namespace {

struct SignatureParts {
    std::string_view name;        // "Ns::Class::method"
    std::string_view parameters;  // "(int) const"
};

// "R Ns::Class::method(int) const [with T = int]" -> {"Ns::Class::method", "(int) const"}.
// The parameter list is the first "(" outside <> that follows a name, so a scope
// spelled "(anonymous namespace)" is not taken for it; the compiler's note on
// template arguments (" [with T = int]", " [T = int]") is left out.
SignatureParts splitSignature(std::string_view signature) {
    int angles = 0;
    int parens = 0;
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const char ch = signature[i];
        if (ch == '<') {
            ++angles;
        } else if (ch == '>') {
            --angles;
        } else if (ch == ')') {
            --parens;
        } else if (ch == ' ' && angles == 0 && parens == 0) {
            nameStart = i + 1;
        } else if (ch == '(') {
            const char before = i > 0 ? signature[i - 1] : ' ';
            const bool afterName =
                std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '>';
            if (angles != 0 || parens != 0 || !afterName) {
                ++parens;
                continue;
            }
            std::size_t close = i;
            for (int depth = 0; close < signature.size(); ++close) {
                if (signature[close] == '(') ++depth;
                if (signature[close] == ')' && --depth == 0) break;
            }
            const std::size_t note = signature.find(" [", close);
            const std::size_t end = note == std::string_view::npos ? signature.size() : note;
            return {signature.substr(nameStart, i - nameStart), signature.substr(i, end - i)};
        }
    }
    return {signature.substr(nameStart), {}};
}

// "Ns::Class::method"; empty when the routine is a lambda.
std::string_view qualifiedName(std::string_view signature) {
    if (signature.find("<lambda") != std::string_view::npos) return {};
    return splitSignature(signature).name;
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

std::string_view Routine::parameters() const {
    if (!_handle) return {};
    const std::string_view signature = _handle.promise().signature;
    if (signature.find("<lambda") != std::string_view::npos) return {};
    return splitSignature(signature).parameters;
}

std::string_view Routine::functionName() const {
    if (!_handle) return {};
    const std::string_view name = qualifiedName(_handle.promise().signature);
    const auto sep = lastScopeSeparator(name);
    return sep == std::string_view::npos ? name : name.substr(sep + 2);
}

}  // namespace platform
