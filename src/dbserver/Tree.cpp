/*
 * Turns client JSON into the stored form, then looks up, replaces and walks nodes in it. The form
 * has no nulls or empty objects below the root, and the functions depend on that: Normalize
 * establishes it for new values, and Assign keeps it by calling Prune after a removal. Find and
 * ForEachLeaf treat a null root as an empty tree.
 */
#include "dbserver/Tree.h"

#include <cmath>
#include <string>

#include "dbserver/ServerValues.h"

namespace dbserver {

namespace {

bool CheckKey(const std::string& key, DataError& error) {
    // A long key that is not UTF-8 is left to IsValidKey instead of being reported as too long.
    if (key.size() > MAX_KEY_BYTES && IsValidUtf8(key)) {
        error = DataError::KeyTooLong;
        return false;
    }
    if (!IsValidKey(key)) {
        error = DataError::BadKey;
        return false;
    }
    return true;
}

// Drops the objects left empty above a removed node, from its parent upwards.
void Prune(Json& root, const Path& path) {
    // The path must not be empty, or the size would wrap; Assign handles that case itself. After
    // removing a/b/c this looks at a/b, then at a, and stops at the first that still has children.
    for (size_t len = path.size() - 1; len > 0; --len) {
        Json* parent = &root;
        for (size_t i = 0; i + 1 < len; ++i) parent = &(*parent)[path[i]];
        auto it = parent->find(path[len - 1]);
        if (it == parent->end() || !it->is_object() || !it->empty()) return;
        parent->erase(it);
    }
    if (root.is_object() && root.empty()) root = nullptr;
}

}  // namespace

Json Normalize(const Json& value, size_t keyLevelsLeft, DataError& error, bool serverValues) {
    if (value.is_number()) {
        double d = value.get<double>();
        if (!std::isfinite(d)) {
            error = DataError::BadNumber;
            return nullptr;
        }
        // Integers become doubles too, so 1 and 1.0 are stored alike.
        return d;
    }
    if (!value.is_object() && !value.is_array()) return value;  // null, bool, string
    // Tested before the depth, so an empty object at the lowest level is dropped instead of being
    // too deep.
    if (value.empty()) return nullptr;
    if (serverValues && IsServerValue(value)) {  // a leaf once resolved: takes no level
        Json marker;
        if (!CheckServerValue(value, marker)) error = DataError::BadServerValue;
        return marker;
    }
    if (keyLevelsLeft == 0) {
        error = DataError::TooDeep;
        return nullptr;
    }
    Json out = Json::object();
    if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            Json child = Normalize(value[i], keyLevelsLeft - 1, error, serverValues);
            // The error is tested after each child and not cleared here, so it must be None on
            // entry.
            if (error != DataError::None) return nullptr;
            // Null elements leave gaps: [7, null, 8] becomes {"0": 7, "2": 8}.
            if (!child.is_null()) out[std::to_string(i)] = std::move(child);
        }
    } else {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!CheckKey(it.key(), error)) return nullptr;
            Json child = Normalize(it.value(), keyLevelsLeft - 1, error, serverValues);
            if (error != DataError::None) return nullptr;
            if (!child.is_null()) out[it.key()] = std::move(child);
        }
    }
    // Emptiness travels upwards: in {"a": {"b": null}} the inner object becomes null, and so does
    // the outer one.
    if (out.empty()) return nullptr;
    return out;
}

const Json* Find(const Json& root, const Path& path) {
    const Json* node = &root;
    for (const auto& key : path) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node->is_null() ? nullptr : node;
}

void Assign(Json& root, const Path& path, Json value) {
    if (value.is_null()) {
        if (path.empty()) {
            root = nullptr;
            return;
        }
        Json* parent = &root;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            // Removing something absent returns without creating the objects on the way to it.
            if (!parent->is_object()) return;
            auto it = parent->find(path[i]);
            if (it == parent->end()) return;
            parent = &*it;
        }
        if (!parent->is_object()) return;
        parent->erase(path.back());
        Prune(root, path);
        return;
    }
    Json* node = &root;
    for (const auto& key : path) {
        // Writing a/b where a holds 5 drops the 5 and makes a an object. A null root becomes an
        // object the same way.
        if (!node->is_object()) *node = Json::object();  // a value in the way is replaced
        node = &(*node)[key];
    }
    *node = std::move(value);
}

void ForEachLeaf(const Json& node, Path& prefix,
                 const std::function<void(const Path&, const Json&)>& visit) {
    if (!node.is_object()) {
        if (!node.is_null()) visit(prefix, node);
        return;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        // One path is reused for the whole walk, so a visitor that wants to keep it must copy it.
        prefix.push_back(it.key());
        ForEachLeaf(it.value(), prefix, visit);
        prefix.pop_back();
    }
}

}  // namespace dbserver
