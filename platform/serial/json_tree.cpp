/*
 * Turns JSON text into a tree of JsonNode values by listening to nlohmann's SAX events, so no
 * nlohmann document is built in between. parseJsonTree hands the parser a builder, which hangs a
 * reported value on the innermost open container and tracks which containers are open. A handler
 * that returns false stops the parse, and the reason recorded by then becomes the caller's error
 * text.
 */
#include "platform/serial/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace platform {
namespace {

using Json = nlohmann::json;

// The stack holds pointers to the open containers, outermost first; while it is empty, the next
// value is the root. The root belongs to the caller and must outlive the builder.
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit TreeBuilder(JsonNode& root) : _root(root) {}

    const std::string& error() const { return _error; }

    bool null() override { return add(JsonNode{}) != nullptr; }
    bool boolean(bool value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::Bool;
        node.boolean = value;
        return add(std::move(node)) != nullptr;
    }
    bool number_integer(number_integer_t value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::Integer;
        node.integer = value;
        return add(std::move(node)) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::Unsigned;
        node.unsignedInteger = value;
        return add(std::move(node)) != nullptr;
    }
    // An integer literal too large for 64 bits, such as 18446744073709551616, arrives here too and
    // so becomes Kind::Float.
    bool number_float(number_float_t value, const string_t& source) override {
        JsonNode node;
        node.kind = JsonNode::Kind::Float;
        node.floating = value;
        node.text = source;
        return add(std::move(node)) != nullptr;
    }
    bool string(string_t& value) override {
        JsonNode node;
        node.kind = JsonNode::Kind::String;
        node.text = std::move(value);
        return add(std::move(node)) != nullptr;
    }
    bool binary(binary_t&) override { return refuse("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(JsonNode::Kind::Object); }
    // The name waits here until the member's value arrives, when add() stores the two together.
    bool key(string_t& name) override {
        _pendingName = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonNode::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        return refuse(ex.what());
    }

private:
    // Returns the address of the stored node, which open() needs for the stack. Pushing a name
    // with each object member keeps names and items the same length.
    JsonNode* add(JsonNode node) {
        if (_stack.empty()) {
            _root = std::move(node);
            return &_root;
        }
        JsonNode& parent = *_stack.back();
        if (parent.kind == JsonNode::Kind::Object) parent.names.push_back(std::move(_pendingName));
        parent.items.push_back(std::move(node));
        return &parent.items.back();
    }

    bool open(JsonNode::Kind kind) {
        // Checked before the push: 256 nested containers pass and the 257th is refused.
        if (_stack.size() >= kMaxJsonDepth) {
            return refuse("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        JsonNode node;
        node.kind = kind;
        // Only the innermost container grows, so pointers to the open ones stay valid.
        _stack.push_back(add(std::move(node)));
        return true;
    }

    bool close() {
        _stack.pop_back();
        return true;
    }

    bool refuse(std::string reason) {
        // The first reason wins, so a later report cannot hide the cause.
        if (_error.empty()) _error = std::move(reason);
        return false;
    }

    JsonNode& _root;
    std::vector<JsonNode*> _stack;
    std::string _pendingName;
    std::string _error;
};

}  // namespace

// Searches from the back: for {"a":1,"a":2} index 1 is tried first and gives 2. The result points
// into items, so it is valid only while they stay unchanged.
const JsonNode* JsonNode::member(std::string_view name) const {
    for (std::size_t i = names.size(); i-- > 0;) {
        if (names[i] == name) return &items[i];
    }
    return nullptr;
}

std::string_view JsonNode::kindName() const {
    switch (kind) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return "a boolean";
    case Kind::Integer:
    case Kind::Unsigned:
        return "an integer";
    case Kind::Float:
        return "a fractional number";
    case Kind::String:
        return "a string";
    case Kind::Array:
        return "an array";
    case Kind::Object:
        return "an object";
    }
    return "a value";
}

std::optional<JsonNode> parseJsonTree(std::string_view text, std::string& error) {
    JsonNode root;
    TreeBuilder builder(root);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& ex) {
        // Only allocation failure gets here; the parser reports through the handler.
        error = ex.what();
        return std::nullopt;
    }
    if (!parsed) {
        // On success `error` is left as the caller passed it.
        error = builder.error().empty() ? "malformed JSON" : builder.error();
        return std::nullopt;
    }
    return root;
}

}  // namespace platform
