/*
 * Turns the bytes and text captured from the client back into fields that tests can compare.
 * Packets go through decode, which picks the layout from the first word and reports a size that
 * does not fit as not valid. Command text goes through splitCommands and then fields.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Reading what the streaming client sends, as a renderer would: packets by their fields, and
// commands split at ";" into their "|" fields.
namespace rigcast_wire {

// Reads four bytes, lowest first, so 01 02 00 00 gives 513 on any machine. The offset is not
// checked here; the caller must know that four bytes are there.
inline int32_t wordAt(const std::string& bytes, size_t offset) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                              uint32_t(b[3]) << 24);
}

// Copies the bits instead of converting the number, and memcpy does so without breaking the
// aliasing rules.
inline float floatAt(const std::string& bytes, size_t offset) {
  const int32_t word = wordAt(bytes, offset);
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

struct Entry {
  int32_t id = 0;
  // Type 16 fills four, type 17 three, type 18 just the first.
  float values[4] = {0, 0, 0, 0};
  int32_t ints[3] = {0, 0, 0};  // type 18: index, second, third
};

struct Packet {
  int32_t type = 0;
  int32_t frame = 0;  // types 16 and 17
  int32_t character = 0;
  int32_t count = 0;
  size_t size = 0;
  std::vector<Entry> entries;
  std::string script;  // type 4
  // Set last, so a packet refused halfway keeps the fields read so far but stays false.
  bool valid = false;
};

inline Packet decode(const std::string& bytes) {
  Packet packet;
  packet.size = bytes.size();
  if (bytes.size() < 4) return packet;
  packet.type = wordAt(bytes, 0);
  if (packet.type == 4) {
    packet.valid = bytes.size() == 260;
    // Stops at the first zero byte, so the padding after a short script is dropped.
    if (packet.valid) packet.script = std::string(bytes.c_str() + 4);
    return packet;
  }
  const bool framed = packet.type == 16 || packet.type == 17;
  // Type, frame, character and count take 16 bytes; without the frame they take 12. The count is
  // the last word of either header.
  const size_t header = framed ? 16 : 12;
  const size_t entry = packet.type == 16 ? 20 : 16;
  if (bytes.size() < header) return packet;
  packet.frame = framed ? wordAt(bytes, 4) : 0;
  packet.character = wordAt(bytes, framed ? 8 : 4);
  packet.count = wordAt(bytes, header - 4);
  // The size must match exactly: 51 rotations need 16 + 51 * 20 = 1036 bytes. A negative count is
  // refused first, as it would turn into a huge size_t.
  if (packet.count < 0 || bytes.size() != header + entry * size_t(packet.count)) return packet;
  for (int32_t i = 0; i < packet.count; ++i) {
    const size_t at = header + entry * size_t(i);
    Entry e;
    if (packet.type == 18) {
      e.ints[0] = wordAt(bytes, at);
      e.ints[1] = wordAt(bytes, at + 4);
      e.ints[2] = wordAt(bytes, at + 8);
      e.values[0] = floatAt(bytes, at + 12);
      e.id = e.ints[0];
    } else {
      e.id = wordAt(bytes, at);
      for (int v = 0; v < (packet.type == 16 ? 4 : 3); ++v)
        e.values[v] = floatAt(bytes, at + 4 + 4 * v);
    }
    packet.entries.push_back(e);
  }
  packet.valid = true;
  return packet;
}

// Commands ended by ";", in order; a text without its ";" stays in rest.
inline std::vector<std::string> splitCommands(const std::string& text,
                                              std::string* rest = nullptr) {
  // "A|1;B" gives one command, "A|1", and leaves "B" as the rest.
  std::vector<std::string> commands;
  size_t begin = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', begin)) {
    commands.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  if (rest) *rest = text.substr(begin);
  return commands;
}

// Gives one field more than there are separators, so an empty command still has one empty field
// and index 0 can be read.
inline std::vector<std::string> fields(const std::string& command) {
  std::vector<std::string> out;
  size_t begin = 0;
  for (size_t end = command.find('|'); end != std::string::npos; end = command.find('|', begin)) {
    out.push_back(command.substr(begin, end - begin));
    begin = end + 1;
  }
  out.push_back(command.substr(begin));
  return out;
}

}  // namespace rigcast_wire
