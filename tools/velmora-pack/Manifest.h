// The manifest of `create`: a JSON file read with the line of every key and
// list item, so that every message can say where it applies, and objects
// read against the keys they may hold, so that a misspelt key is reported
// instead of dropped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Json.h"

class TManifest {
public:
    // Reads and parses the file; a syntax error names the file, line and
    // column. Keys given twice in one object are an error too.
    explicit TManifest(const std::string& fileName);
    // For tests: the text of a file of that name.
    TManifest(const std::string& fileName, const std::string& text);

    const std::string& FileName() const { return FFileName; }
    const TJson& Root() const { return FRoot; }
    // The line of the value at a JSON pointer ("/pictures/1/name"); 0 when
    // not known.
    int LineOf(const std::string& pointer) const;

private:
    void Parse(const std::string& text);

    std::string FFileName;
    TJson FRoot;
    std::map<std::string, int> FLines;
};

// A message about one place of the manifest: "FILE:LINE: PLACE: message".
[[noreturn]] void ManifestError(const TManifest& manifest, const std::string& pointer,
                                const std::string& message);

class TManifestValue;

// One object of the manifest and the keys it may hold (any other key is an
// error naming it, its place and the nearest known key). Getters with a
// fallback return it when the key is absent or null.
class TManifestObject {
public:
    TManifestObject(const TManifest& manifest, const std::string& pointer,
                    std::initializer_list<const char*> keys);

    bool Has(const char* key) const;
    TManifestValue Value(const char* key) const; // the key must be present

    std::string String(const char* key, const std::string& fallback = "") const;
    // Text stored in the package: Windows-1252.
    std::string Text(const char* key, const std::string& fallback = "") const;
    int64_t Int(const char* key, int64_t fallback, int64_t lo, int64_t hi) const;
    bool Bool(const char* key, bool fallback) const;
    // "#RRGGBB" or a number in the platform form 0x00BBGGRR.
    uint32_t Colour(const char* key, uint32_t fallback) const;
    // A list (absent: empty).
    std::vector<TManifestValue> List(const char* key) const;
    // A sub-object (absent: an empty one).
    TManifestObject Object(const char* key, std::initializer_list<const char*> keys) const;

    // [left, top, width, height]
    void Rect(const char* key, int32_t& left, int32_t& top, int32_t& width, int32_t& height) const;

    [[noreturn]] void Fail(const char* key, const std::string& message) const;
    [[noreturn]] void Fail(const std::string& message) const;
    const TManifest& Manifest() const { return *FManifest; }
    const std::string& Pointer() const { return FPointer; }

private:
    const TJson* Find(const char* key) const;

    const TManifest* FManifest;
    std::string FPointer;
    const TJson* FValue;
    std::vector<std::string> FKeys;
};

// One value of the manifest with its place.
class TManifestValue {
public:
    TManifestValue(const TManifest& manifest, std::string pointer, const TJson& value)
        : FManifest(&manifest), FPointer(std::move(pointer)), FValue(&value) {}

    const TJson& Json() const { return *FValue; }
    const std::string& Pointer() const { return FPointer; }
    bool IsNumber() const { return FValue->is_number(); }
    bool IsObject() const { return FValue->is_object(); }
    std::string String() const;
    std::string Text() const; // Windows-1252
    int64_t Int(int64_t lo, int64_t hi) const;
    TManifestObject Object(std::initializer_list<const char*> keys) const;
    std::vector<TManifestValue> List() const;

    [[noreturn]] void Fail(const std::string& message) const { ManifestError(*FManifest, FPointer, message); }

private:
    const TManifest* FManifest;
    std::string FPointer;
    const TJson* FValue;
};

// The known key nearest to a misspelt one (by edit distance), "" when none
// is near.
std::string NearestKey(const std::string& key, const std::vector<std::string>& known);
