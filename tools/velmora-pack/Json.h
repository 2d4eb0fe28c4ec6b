// JSON in velmora-pack: nlohmann's ordered value (inspect prints fields in
// stored order), and the pieces inspect builds its output from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Streams.h"

using TJson = nlohmann::ordered_json;

// The text of a value. indent > 0: objects one member per line, arrays of
// numbers and booleans on one line; indent 0: all on one line.
std::string DumpJson(const TJson& value, int indent = 2);

// 8-bit game text (Windows-1252) as a JSON string.
TJson Text(const std::string& windows1252);

// A byte stream as {"size": n, "crc32": "xxxxxxxx"} (zlib's CRC-32).
TJson StreamJson(const uint8_t* data, size_t size);
TJson StreamJson(const TMemoryStream& m);
TJson StreamJson(const std::vector<uint8_t>& v);

// The error object inspect prints for a file that does not load.
TJson ErrorJson(const std::string& exceptionClass, const std::string& message);
