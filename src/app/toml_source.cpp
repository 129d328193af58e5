#include "app/toml_source.h"

#include "console/model/cp437.h"

namespace appgen {

namespace {

// Reads `text` a character at a time, keeping its place.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // To the start of `line`, then `column - 1` characters on; false if the
  // text is shorter.
  bool moveTo(TextPlace place) {
    while (place_.line < place.line) {
      std::size_t end = text_.find('\n', at_);
      if (end == std::string_view::npos) return false;
      at_ = end + 1;
      ++place_.line;
    }
    while (place_.column < place.column) {
      if (done() || peek() == '\n') return false;
      next();
    }
    return true;
  }
  bool done() const { return at_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool startsWith(std::string_view s) const { return text_.substr(at_).starts_with(s); }
  // Past one character (a whole UTF-8 sequence).
  void next() {
    if (done()) return;
    if (text_[at_] == '\n') {
      ++place_.line;
      place_.column = 1;
      ++at_;
      return;
    }
    Utf8Sequence sequence = decodeUtf8(text_.substr(at_));
    at_ += sequence.length > 0 ? sequence.length : 1;
    ++place_.column;
  }
  void skip(std::size_t characters) {
    for (std::size_t i = 0; i < characters; ++i) next();
  }
  TextPlace place() const { return place_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  TextPlace place_{1, 1};
};

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// Past the string's opening quote: its delimiter, "'", "\"", "'''" or "\"\"\"".
std::string_view openQuote(Cursor& c) {
  for (std::string_view quote : {"'''", "\"\"\"", "'", "\""}) {
    if (c.startsWith(quote)) {
      c.skip(quote.size());
      return quote;
    }
  }
  return {};
}

}  // namespace

std::optional<TextPlace> placeInString(std::string_view text, TextPlace start, std::size_t index) {
  Cursor c(text);
  if (!c.moveTo(start)) return std::nullopt;
  std::string_view quote = openQuote(c);
  if (quote.empty()) return std::nullopt;
  bool basic = quote[0] == '"', multiLine = quote.size() == 3;
  if (multiLine && c.peek() == '\n') c.next();  // the newline right after the quote is not text
  if (multiLine && c.peek() == '\r' && c.peek(1) == '\n') c.skip(2);
  for (std::size_t produced = 0; !c.done();) {
    if (c.startsWith(quote)) return std::nullopt;  // the string ended first
    TextPlace here = c.place();
    if (basic && c.peek() == '\\') {
      char escape = c.peek(1);
      if (multiLine && (blank(escape) || escape == '\n' || escape == '\r')) {
        c.next();  // a line-ending backslash: what follows up to the text is not text
        while (!c.done() && (blank(c.peek()) || c.peek() == '\n' || c.peek() == '\r')) c.next();
        continue;
      }
      c.skip(escape == 'u' ? 6 : escape == 'U' ? 10 : 2);
    } else if (c.peek() == '\r' && c.peek(1) == '\n') {
      c.skip(2);  // a line end, read as one
    } else {
      c.next();
    }
    if (produced++ == index) return here;
  }
  return std::nullopt;
}

std::optional<OpenString> openStringBefore(std::string_view text, TextPlace at) {
  Cursor c(text);
  if (!c.moveTo({at.line, 1})) return std::nullopt;
  std::optional<OpenString> open;
  std::string_view quote;
  while (!c.done() && c.place().line == at.line && c.place().column < at.column) {
    if (!open) {
      if (c.peek() == '#') return std::nullopt;  // a comment: no string after it
      if (c.peek() == '"' || c.peek() == '\'') {
        TextPlace begin = c.place();
        quote = openQuote(c);
        open = OpenString{begin, quote[0]};
        continue;
      }
      c.next();
      continue;
    }
    if (c.startsWith(quote)) {
      c.skip(quote.size());
      open.reset();
      continue;
    }
    if (quote[0] == '"' && c.peek() == '\\') c.next();
    c.next();
  }
  return open;
}

bool lineEndsAt(std::string_view text, TextPlace at) {
  Cursor c(text);
  if (!c.moveTo({at.line, 1})) return false;
  while (c.place().column < at.column && !c.done() && c.peek() != '\n') c.next();
  return c.place().column == at.column &&
         (c.done() || c.peek() == '\n' || (c.peek() == '\r' && c.peek(1) == '\n'));
}

}  // namespace appgen
