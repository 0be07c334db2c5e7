#include "os/web/RelayEnvelope.h"

#include <gtest/gtest.h>

#include <string>

namespace os::web::enginepage {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// What the relay writes, and what a page could make up in its place: only
// what starts with the key is an envelope, the main frame's when nothing
// follows the key on its line, else a frame's with its origin and address;
// anything without a handler's name and a known kind is not one either.
TEST(RelayEnvelopeTest, ReadsWhatTheRelayWritesAndNothingElse) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
    bool mainFrame = false;
    const char* origin = "";
    const char* frame = "";
    const char* name = "";
    char kind = 0;
    const char* rest = "";
  };
  const std::string key = kKey;
  const Case cases[] = {
      {"the main frame's text", key + "\n\"eventComplete\"\nm\"a\\nb\"", true, true, "", "",
       "eventComplete", 'm', "\"a\\nb\""},
      {"the main frame's undefined", key + "\n\"eventComplete\"\nu", true, true, "", "",
       "eventComplete", 'u', ""},
      {"a refusal", key + "\n\"eventComplete\"\nr{\"refused\":2}", true, true, "", "",
       "eventComplete", 'r', "{\"refused\":2}"},
      {"a frame's, its origin, address and name escaped",
       key + "[\"https://a.example\",\"https://a.example/?q=\\\"x\\\"\\n\"]\n\"na\\u006de\"\nm1",
       true, false, "https://a.example", "https://a.example/?q=\"x\"\n", "name", 'm', "1"},
      {"a frame of an opaque origin", key + "[\"null\",\"data:text/html,\"]\n\"h\"\nu", true, false,
       "null", "data:text/html,", "h", 'u', ""},
      {"its lines only (the head of a longer text)", key + "\n\"h\"\nm", true, true, "", "", "h",
       'm', ""},
      {"a key one character short", key.substr(1) + "\n\"h\"\nm1", false},
      {"a key with more after it", key + "x\n\"h\"\nm1", false},
      {"no key: a frame of the page's making",
       "[\"https://a.example\",\"https://a.example/\"]\n\"h\"\nm1", false},
      {"no key: the old frame line", "\"https://a.example/\"\n\"h\"\nm1", false},
      {"the key later in the line", "x" + key + "\n\"h\"\nm1", false},
      {"no first line", "\n\"h\"\nm1", false},
      {"a frame that is a JSON string", key + "\"https://a.example/\"\n\"h\"\nm1", false},
      {"a frame of one string", key + "[\"https://a.example\"]\n\"h\"\nm1", false},
      {"a frame of three strings", key + "[\"a\",\"b\",\"c\"]\n\"h\"\nm1", false},
      {"a frame's origin that is a number", key + "[1,\"b\"]\n\"h\"\nm1", false},
      {"a frame's array not closed", key + "[\"a\",\"b\"\n\"h\"\nm1", false},
      {"a name that is not a JSON string", key + "\nh\nm1", false},
      {"a name that is an array", key + "\n[\"h\"]\nm1", false},
      {"no kind", key + "\n\"h\"\n", false},
      {"an unknown kind", key + "\n\"h\"\nq1", false},
      {"one line", key, false},
      {"two lines", key + "\n\"h\"", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = readRelayEnvelope(c.text, kKey);
    ASSERT_EQ(read.has_value(), c.read);
    if (!read) continue;
    EXPECT_EQ(read->mainFrame, c.mainFrame);
    EXPECT_EQ(read->origin, c.origin);
    EXPECT_EQ(read->frame, c.frame);
    EXPECT_EQ(read->name, c.name);
    EXPECT_EQ(read->kind, c.kind);
    EXPECT_EQ(c.text.substr(read->textAt), c.rest);
  }
  // Without a key of its own (none given), nothing is an envelope.
  EXPECT_FALSE(readRelayEnvelope("\n\"h\"\nm1", ""));
  EXPECT_FALSE(readRelayEnvelope("[\"a\",\"b\"]\n\"h\"\nm1", ""));
}

}  // namespace
}  // namespace os::web::enginepage
