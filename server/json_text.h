// Writes JSON text straight into a string, for answers made of many small records (a page of the
// catalogue), where building a json tree first would cost more than the queries behind it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::server {

class JsonText {
 public:
  JsonText& beginObject() { return open('{'); }
  JsonText& endObject() { return close('}'); }
  JsonText& beginArray() { return open('['); }
  JsonText& endArray() { return close(']'); }

  // The next value written is this key's.
  JsonText& key(std::string_view name) {
    separate();
    quoted(name);
    out_ += ':';
    first_ = true;
    return *this;
  }

  JsonText& value(std::int64_t number) {
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, number).ptr);
    return *this;
  }

  // The shortest text that reads back as the same double, always with a fraction or an exponent
  // so that readers keep it a floating-point number; non-finite values have no JSON form: null.
  JsonText& value(double number) {
    if (!std::isfinite(number)) return null();
    separate();
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
    std::string_view written(buf, static_cast<std::size_t>(end - buf));
    out_ += written;
    if (written.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    return *this;
  }

  JsonText& value(std::optional<double> number) { return number ? value(*number) : null(); }

  JsonText& value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
  }

  JsonText& value(std::string_view text) {
    separate();
    quoted(text);
    return *this;
  }

  JsonText& null() {
    separate();
    out_ += "null";
    return *this;
  }

  // Room for `bytes` of text at once, for a long answer whose size is known beforehand: grown a
  // doubling at a time, it is copied again at each step.
  JsonText& reserve(std::size_t bytes) {
    out_.reserve(bytes);
    return *this;
  }

  std::string take() { return std::move(out_); }

 private:
  JsonText& open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
  }

  JsonText& close(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }

  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }

  // Text stored by the server came through the JSON parser, so it is valid UTF-8 already. Runs of
  // characters that need no escape are copied whole.
  void quoted(std::string_view text) {
    out_ += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
      out_.append(text.substr(plain, i - plain));
      escaped(byte);
      plain = i + 1;
    }
    out_.append(text.substr(plain));
    out_ += '"';
  }

  void escaped(unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (byte) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        out_ += "\\u00";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 0xF];
    }
  }

  std::string out_;
  bool first_ = true;
};

}  // namespace tarvik::server
