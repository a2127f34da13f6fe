#include "platform/routines/routine.hpp"

#include <cxxabi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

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

// A lambda: "<lambda" in g++'s spelling, "(anonymous class)" in clang's.
bool isLambda(std::string_view signature) {
    return signature.find("<lambda") != std::string_view::npos ||
           signature.find("(anonymous class)") != std::string_view::npos;
}

// "Ns::Class::method"; empty when the routine is a lambda.
std::string_view qualifiedName(std::string_view signature) {
    if (isLambda(signature)) return {};
    return splitSignature(signature).name;
}

#if defined(__clang__)
bool isWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// clang spells a signature differently from g++ in a few ways; every key is made from
// g++'s spelling, so a routine has the same key whichever compiler built it:
// "T &" / "T *" / "void ()" -> "T&" / "T*" / "void()", "(anonymous namespace)" ->
// "{anonymous}", "unsigned long" -> "long unsigned int" (and the other integer names),
// and a class template's arguments named as in its declaration: "Box<int>::f(T) [T = int]"
// -> "Box<T>::f(T) [with T = int]".
std::string respelled(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kIntegers[] = {
        {"unsigned long long", "long long unsigned int"},
        {"unsigned long", "long unsigned int"},
        {"unsigned short", "short unsigned int"},
        {"long long", "long long int"},
        {"long", "long int"},
        {"short", "short int"},
    };
    static constexpr std::string_view kAnonymous = "(anonymous namespace)";
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kAnonymous.size()) == kAnonymous) {
            out += "{anonymous}";
            i += kAnonymous.size();
            continue;
        }
        const char ch = text[i];
        if (ch == ' ' && i + 1 < text.size() && !out.empty() &&
            (text[i + 1] == '&' || text[i + 1] == '*' ||
             (text[i + 1] == '(' && (isWordChar(out.back()) || out.back() == '>')))) {
            ++i;
            continue;
        }
        if (!out.empty() && isWordChar(out.back())) {
            out += ch;
            ++i;
            continue;
        }
        bool replaced = false;
        for (const auto& [from, to] : kIntegers) {
            const std::size_t end = i + from.size();
            if (text.substr(i, from.size()) == from && (end == text.size() || !isWordChar(text[end])) &&
                text.substr(end, 4) != " int") {
                out += to;
                i = end;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    // The template note: "[T = int, U = X]" -> names "T, U" and "[with T = int; U = X]".
    const std::size_t note = out.rfind(" [");
    if (note == std::string::npos || out.compare(note, 7, " [with ") == 0 || out.back() != ']') return out;
    std::string names;
    std::string with = " [with ";
    int depth = 0;
    std::size_t start = note + 2;
    for (std::size_t i = start; i < out.size(); ++i) {
        const char ch = out[i];
        if (ch == '<' || ch == '(') ++depth;
        if (ch == '>' || ch == ')') --depth;
        if ((ch == ',' && depth == 0) || i + 1 == out.size()) {
            const std::string_view item(out.data() + start, i - start);
            const std::size_t equals = item.find(" = ");
            if (!names.empty()) {
                names += ", ";
                with += "; ";
            }
            names += item.substr(0, equals);
            with += item;
            start = i + 2;
        }
    }
    with += ']';
    // The last template argument list before the parameter list is the class's.
    const std::string_view head = std::string_view(out).substr(0, note);
    const std::string_view params = splitSignature(head).parameters;
    const std::size_t close = params.empty()
                                  ? std::string::npos
                                  : out.rfind('>', static_cast<std::size_t>(params.data() - head.data()));
    std::string result = out.substr(0, note);
    if (close != std::string::npos) {
        int level = 0;
        std::size_t open = close;
        for (; open > 0; --open) {
            if (result[open] == '>') ++level;
            if (result[open] == '<' && --level == 0) break;
        }
        if (result[open] == '<') result.replace(open + 1, close - open - 1, names);
    }
    return result + with;
}
#endif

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

std::string_view signatureOf(const Routine::promise_type& promise) {
    if (!promise.spelled.empty()) return promise.spelled;
    return promise.signature ? std::string_view(promise.signature) : std::string_view{};
}

}  // namespace

void Routine::promise_type::named(const char* compilerSignature) {
    signature = compilerSignature;
#if defined(__clang__)
    if (isLambda(compilerSignature)) return;
    std::string text = respelled(compilerSignature);
    if (text != compilerSignature) spelled = std::move(text);
#endif
}

void Routine::promise_type::unnamed() {
    std::fputs("a routine must start with SKYDIVE_ROUTINE to name its function\n", stderr);
    std::abort();
}

std::string_view Routine::declaringClass() const {
    if (!_handle) return {};
    const promise_type& promise = _handle.promise();
    const std::string_view signature = signatureOf(promise);
    const std::string_view name = qualifiedName(signature);
    const auto sep = lastScopeSeparator(name);
    if (sep == std::string_view::npos) return {};
    const std::string_view owner = name.substr(0, sep);
    const auto outer = lastScopeSeparator(owner);
    const std::string_view ownerName = outer == std::string_view::npos ? owner : owner.substr(outer + 2);

    // The owner is a class only for a static member (the compiler says so) or
    // when the first argument is an object of that class; otherwise it is a namespace.
    const bool staticMember = signature.starts_with("static ");
    const bool member = promise.firstParameter &&
                        plainClassName(demangled(*promise.firstParameter)) == plainClassName(ownerName);
    return staticMember || member ? ownerName : std::string_view{};
}

std::string_view Routine::parameters() const {
    if (!_handle) return {};
    const std::string_view signature = signatureOf(_handle.promise());
    if (isLambda(signature)) return {};
    return splitSignature(signature).parameters;
}

std::string_view Routine::functionName() const {
    if (!_handle) return {};
    const std::string_view name = qualifiedName(signatureOf(_handle.promise()));
    const auto sep = lastScopeSeparator(name);
    return sep == std::string_view::npos ? name : name.substr(sep + 2);
}

}  // namespace platform
