// APayRouteName: the route name of a cashier reply (form.onload.name), read
// by its grammar and written back by the same grammar. A text is taken only
// when it is a whole route name; anything else (an argument never closed, a
// command name followed by more letters, text between a name and its
// arguments or after them, a piece that is no command, a second command
// that would set the route) is refused as a whole, and none of its commands
// is carried out.
//
//   route     = piece *( ";" piece )
//   piece     = "" / command
//   command   = update / wappay / confirm / exit / download / openweb
//   update    = "js://update"   args(3)            ; -, tid, client key
//   wappay    = "js://wappay"   ( args(1) / args(2) )  ; url [, params]
//   confirm   = "js://confirm"  args(6)            ; title, message, ok,
//                                                  ; cancel, ok action,
//                                                  ; cancel action
//   exit      = "js://exit"
//   download  = "js://download" [ "(" address ")" ]
//   openweb   = "loc:openweb"   ( args(1) / args(2) / args(3) )
//                                                  ; url [, title [, options]]
//   args(n)   = "(" argument ( n - 1 )( "," argument ) ")"
//   argument  = "'" *text "'"
//   text      = any byte but "'" and NUL
//   address   = *( any byte but "(", ")", ";", "'" and NUL )
//
// and a route carries no more than a cashier reply (pay, auth, tid) has to
// say: at most one piece sets the route (wappay, confirm, openweb), so a
// route naming two places to send the player is refused; each command
// appears at most once (one tid update, one exit, one download); and a
// route has at most kMostPieces pieces, those four commands and the empty
// pieces a doubled or trailing ";" leaves. A longer name is refused at the
// first piece past a bound, without reading the rest. There is no white
// space between the tokens and no escape inside an argument: a quote
// always ends one. So one route has one text: serialise() of what parse()
// took gives the text back, byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct APayRouteCommand {
  enum class Kind { Update, Wappay, Confirm, Exit, Download, OpenWeb };

  Kind kind = Kind::Exit;
  // The quoted arguments in order; for Download, none or its address.
  std::vector<std::string> arguments;

  // One command, the whole text; nullopt for anything else.
  static std::optional<APayRouteCommand> parse(std::string_view text);
  // The command's text; nullopt when it breaks the grammar (an argument
  // count the command does not take, a quote or NUL in an argument).
  std::optional<std::string> serialise() const;
  // The command's name as written ("js://update", ..., "loc:openweb").
  static std::string_view nameOf(Kind kind);
  // Whether it sets the route (wappay, confirm, openweb).
  bool setsRoute() const;
  bool wellFormed() const;

  bool operator==(const APayRouteCommand&) const = default;
};

struct APayRouteName {
  static constexpr std::size_t kMostPieces = 8;

  // The pieces between ";" in order; an empty piece is nullopt.
  std::vector<std::optional<APayRouteCommand>> pieces;

  static std::optional<APayRouteName> parse(std::string_view text);
  std::optional<std::string> serialise() const;
  bool wellFormed() const;

  bool operator==(const APayRouteName&) const = default;
};
