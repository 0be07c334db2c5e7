#include "os/web/RelayEnvelope.h"

#include <gtest/gtest.h>

#include <string>

namespace os::web::enginepage {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// What the relay writes, and what a page could make up in its place: only
// what starts with the key is an envelope, the main frame's when nothing
// follows the key on its line, else a frame's with its document's identity,
// its origin and address;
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
    const char* frameId = "";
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
       key + "~0a1b2c3d4e5f6071[\"https://a.example\",\"https://a.example/?q=\\\"x\\\"\\n\"]\n"
             "\"na\\u006de\"\nm1",
       true, false, "https://a.example", "https://a.example/?q=\"x\"\n", "name", 'm', "1",
       "0a1b2c3d4e5f6071"},
      {"a frame of an opaque origin", key + "~f[\"null\",\"data:text/html,\"]\n\"h\"\nu", true,
       false, "null", "data:text/html,", "h", 'u', "", "f"},
      {"a frame without its identity", key + "~[\"a\",\"b\"]\n\"h\"\nm1", false},
      {"a frame without its mark", key + "0a1b[\"a\",\"b\"]\n\"h\"\nm1", false},
      {"a frame line as it was before identities", key + "[\"a\",\"b\"]\n\"h\"\nm1", false},
      {"its lines only (the head of a longer text)", key + "\n\"h\"\nm", true, true, "", "", "h",
       'm', ""},
      {"a key one character short", key.substr(1) + "\n\"h\"\nm1", false},
      {"a key with more after it", key + "x\n\"h\"\nm1", false},
      {"no key: a frame of the page's making",
       "[\"https://a.example\",\"https://a.example/\"]\n\"h\"\nm1", false},
      {"no key: the old frame line", "\"https://a.example/\"\n\"h\"\nm1", false},
      {"the key later in the line", "x" + key + "\n\"h\"\nm1", false},
      {"no first line", "\n\"h\"\nm1", false},
      {"a frame that is a JSON string", key + "~f\"https://a.example/\"\n\"h\"\nm1", false},
      {"a frame of one string", key + "~f[\"https://a.example\"]\n\"h\"\nm1", false},
      {"a frame of three strings", key + "~f[\"a\",\"b\",\"c\"]\n\"h\"\nm1", false},
      {"a frame's origin that is a number", key + "~f[1,\"b\"]\n\"h\"\nm1", false},
      {"a frame's array not closed", key + "~f[\"a\",\"b\"\n\"h\"\nm1", false},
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
    EXPECT_EQ(read->frameId, c.frameId);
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
