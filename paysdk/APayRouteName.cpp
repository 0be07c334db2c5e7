/*
 * Turns route text into lists of commands and back again, holding both directions to one grammar.
 * Parsing runs a recursive-descent reader over the text, which takes command names and argument
 * counts from a shared rule table and passes each piece to a tally that enforces the limits on the
 * whole route. Serialising starts from the structs instead, so it first repeats those checks
 * through wellFormed() and yields nullopt if they fail. Nothing is escaped: text containing a
 * forbidden byte is refused.
 */
#include "paysdk/APayRouteName.h"

#include <cstddef>
#include <iterator>

namespace {

using Kind = APayRouteCommand::Kind;

// The commands, their names and how many arguments each takes.
struct CommandRule {
  Kind kind;
  std::string_view name;
  std::size_t fewest;
  std::size_t most;
};

// The parser tries these names in order and takes the first that matches as a prefix, so no name
// may be the beginning of a later one. Its Exit and Download branches don't read the counts; for
// those two kinds only wellFormed() applies them.
constexpr CommandRule kCommandRules[] = {
    {Kind::Update, "js://update", 3, 3},     {Kind::Wappay, "js://wappay", 1, 2},
    {Kind::Confirm, "js://confirm", 6, 6},   {Kind::Exit, "js://exit", 0, 0},
    {Kind::Download, "js://download", 0, 1}, {Kind::OpenWeb, "loc:openweb", 1, 3},
};

const CommandRule& ruleOf(Kind kind) {
  for (const auto& rule : kCommandRules) {
    if (rule.kind == kind) return rule;
  }
  // Reached only for a kind that has no row, which is then treated as the first rule.
  return kCommandRules[0];
}

constexpr char kQuote = '\'';
constexpr char kSeparator = ';';

bool isArgumentByte(char c) { return c != kQuote && c != '\0'; }

// Addresses are written without quotes, so the bytes that delimit them are excluded. A quoted
// argument may hold parentheses, commas and semicolons.
bool isAddressByte(char c) {
  return c != '(' && c != ')' && c != kSeparator && c != kQuote && c != '\0';
}

template <class Predicate>
bool allBytes(std::string_view text, Predicate ok) {
  for (char c : text) {
    if (!ok(c)) return false;
  }
  return true;
}

// What a route carries so far, piece by piece: false once a piece takes
// it past a bound of the grammar (a second command of one kind, a second
// one that sets the route, more than kMostPieces pieces).
class RouteTally {
 public:
  bool add(const std::optional<APayRouteCommand>& piece) {
    // Empty pieces count too. Exactly kMostPieces pieces pass and the next one fails.
    if (++pieces_ > APayRouteName::kMostPieces) return false;
    if (!piece) return true;
    // The kind's numeric value is the index into kinds_, so each enumerator must be smaller than
    // the number of rows in kCommandRules.
    const std::size_t kind = static_cast<std::size_t>(piece->kind);
    if (kinds_[kind]++ > 0) return false;
    // Different kinds still compete here: a Wappay followed by a Confirm fails, because routes_ is
    // already 1.
    return !piece->setsRoute() || routes_++ == 0;
  }

 private:
  std::size_t pieces_ = 0;
  std::size_t routes_ = 0;
  std::size_t kinds_[std::size(kCommandRules)] = {};
};

// The recursive-descent reader of the grammar in APayRouteName.h: one
// member per rule, each consuming its rule from the current position or
// answering nullopt / false (the caller then refuses the whole text).
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }

  // route = piece *( ";" piece ); piece = "" / command
  // A piece past a bound ends the reading there (RouteTally).
  std::optional<APayRouteName> route() {
    APayRouteName route;
    RouteTally tally;
    for (;;) {
      if (atEnd() || peek() == kSeparator) {
        route.pieces.emplace_back(std::nullopt);
      } else {
        std::optional<APayRouteCommand> command = this->command();
        if (!command) return std::nullopt;
        route.pieces.emplace_back(std::move(*command));
      }
      if (!tally.add(route.pieces.back())) return std::nullopt;
      if (atEnd()) break;
      if (!take(kSeparator)) return std::nullopt;
    }
    return route;
  }

  // command = update / wappay / confirm / exit / download / openweb
  std::optional<APayRouteCommand> command() {
    for (const auto& rule : kCommandRules) {
      if (!takeWord(rule.name)) continue;
      APayRouteCommand command;
      command.kind = rule.kind;
      switch (rule.kind) {
        case Kind::Exit:
          return command;
        case Kind::Download:
          // [ "(" address ")" ]
          if (take('(')) {
            std::optional<std::string> address = this->address();
            if (!address || !take(')')) return std::nullopt;
            command.arguments.push_back(std::move(*address));
          }
          return command;
        default:
          if (!arguments(command.arguments)) return std::nullopt;
          if (command.arguments.size() < rule.fewest || command.arguments.size() > rule.most) {
            return std::nullopt;
          }
          return command;
      }
    }
    return std::nullopt;
  }

 private:
  char peek() const { return text_[at_]; }

  bool take(char c) {
    if (atEnd() || peek() != c) return false;
    ++at_;
    return true;
  }

  bool takeWord(std::string_view word) {
    // A mismatch leaves the position alone, so the next rule is tried from the same place. at_
    // never passes the end, which substr requires.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // args = "(" argument *( "," argument ) ")"
  bool arguments(std::vector<std::string>& out) {
    if (!take('(')) return false;
    for (;;) {
      std::optional<std::string> argument = this->argument();
      if (!argument) return false;
      out.push_back(std::move(*argument));
      if (take(',')) continue;
      return take(')');
    }
  }

  // argument = "'" *text "'"
  std::optional<std::string> argument() {
    if (!take(kQuote)) return std::nullopt;
    const std::size_t start = at_;
    while (!atEnd() && isArgumentByte(peek())) ++at_;
    if (!take(kQuote)) return std::nullopt;  // never closed, or a NUL
    // at_ is already past the closing quote, hence the extra 1. For 'ab' read from position 0,
    // start is 1 and at_ is 4, giving length 2.
    return std::string(text_.substr(start, at_ - 1 - start));
  }

  // address = *( any byte but "(", ")", ";", "'" and NUL ), up to ")"
  std::optional<std::string> address() {
    const std::size_t start = at_;
    while (!atEnd() && isAddressByte(peek())) ++at_;
    if (atEnd() || peek() != ')') return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// --- APayRouteCommand ---------------------------------------------------------------------

std::optional<APayRouteCommand> APayRouteCommand::parse(std::string_view text) {
  Parser parser(text);
  std::optional<APayRouteCommand> command = parser.command();
  // A command followed by anything else, even a lone ";", is refused.
  if (!command || !parser.atEnd()) return std::nullopt;
  return command;
}

std::string_view APayRouteCommand::nameOf(Kind kind) { return ruleOf(kind).name; }

bool APayRouteCommand::setsRoute() const {
  return kind == Kind::Wappay || kind == Kind::Confirm || kind == Kind::OpenWeb;
}

bool APayRouteCommand::wellFormed() const {
  const CommandRule& rule = ruleOf(kind);
  if (arguments.size() < rule.fewest || arguments.size() > rule.most) return false;
  for (const auto& argument : arguments) {
    if (!allBytes(argument, kind == Kind::Download ? isAddressByte : isArgumentByte)) return false;
  }
  return true;
}

std::optional<std::string> APayRouteCommand::serialise() const {
  if (!wellFormed()) return std::nullopt;
  std::string text(nameOf(kind));
  if (kind == Kind::Download) {
    if (!arguments.empty()) text += "(" + arguments[0] + ")";
    return text;
  }
  if (arguments.empty()) return text;
  text += '(';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ',';
    text += kQuote;
    text += arguments[i];
    text += kQuote;
  }
  text += ')';
  return text;
}

// --- APayRouteName ------------------------------------------------------------------------

std::optional<APayRouteName> APayRouteName::parse(std::string_view text) {
  Parser parser(text);
  std::optional<APayRouteName> route = parser.route();
  if (!route || !route->wellFormed()) return std::nullopt;
  return route;
}

bool APayRouteName::wellFormed() const {
  // An empty list would serialise to the same empty text as a single empty piece, so only the
  // latter is allowed.
  if (pieces.empty()) return false;
  RouteTally tally;
  for (const auto& piece : pieces) {
    if (piece && !piece->wellFormed()) return false;
    if (!tally.add(piece)) return false;
  }
  return true;
}

std::optional<std::string> APayRouteName::serialise() const {
  if (!wellFormed()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += kSeparator;
    // The dereference relies on wellFormed() above having accepted every piece, which is the same
    // test the piece's own serialise() makes. An empty piece adds nothing beyond its separator.
    if (pieces[i]) text += *pieces[i]->serialise();
  }
  return text;
}
