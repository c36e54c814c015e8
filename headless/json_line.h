#pragma once
// One JSON object on one line, written field by field in order: the
// headless driver's frame lines and the verifier's verdict.
#include <cstdint>
#include <cstdio>
#include <string>

namespace headless {

// Appends `text` as a JSON string: control characters escaped by their byte
// value, UTF-8 passed as it is.
inline void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char byte : text) {
    // Control characters are escaped by their byte value; UTF-8 passes as it is.
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// A JSON object built a field at a time.
class JsonLine {
 public:
  void Field(const char* name, int64_t value) {
    Key(name);
    text_ += std::to_string(value);
  }
  void Field(const char* name, bool value) {
    Key(name);
    text_ += value ? "true" : "false";
  }
  void Field(const char* name, const std::string& value) {
    Key(name);
    AppendJsonString(text_, value);
  }
  void Raw(const char* name, const std::string& json) {
    Key(name);
    text_ += json;
  }
  std::string Finish() { return text_ + "}"; }

 private:
  void Key(const char* name) {
    text_ += first_ ? "{" : ",";
    first_ = false;
    AppendJsonString(text_, name);
    text_ += ':';
  }
  std::string text_;
  bool first_ = true;
};

}  // namespace headless
