// The event-stream reader: events split anywhere across pieces, every line ending, comments, and
// the garbage and over-long events that end a stream.
#include <gtest/gtest.h>

#include "online/EventStream.h"
#include "online/GameFirebaseConfig.h"
#include "unit/TestWorld.h"

using VantroGame::EventStream;
using VantroGame::GameFirebaseConfig;

namespace {

// Result of one reading, copied out because the stream itself ends with ReadAll.
struct Read {
    std::vector<std::string> events;  // "type|data"
    bool ok = true;
    std::string error;
};

// Feeds the text in chunks of pieceSize, which must be above 0 or the loop would not advance, and
// stops after the first refused chunk. The last chunk may be shorter, as substr cuts it at the
// end. The default limit of 64 is what the overlong rows exceed.
Read ReadAll(const std::string& text, std::size_t pieceSize, std::size_t maxEvent = 64) {
    EventStream stream(maxEvent);
    Read out;
    for (std::size_t at = 0; at < text.size() && out.ok; at += pieceSize)
        out.ok = stream.Feed(std::string_view(text).substr(at, pieceSize),
                             [&](const EventStream::Event& e) {
                                 out.events.push_back(e.type + "|" + e.data);
                                 return true;
                             });
    out.error = stream.Error();
    return out;
}

TEST(EventStream, EventsAcrossPiecesAndLineEndings) {
    // A blank line is what delivers an event, so text without one gives no event and yet no error.
    // Lines may end in LF, CRLF or a lone CR. Data lines of one event are joined with a newline,
    // hence "a\nb", while id and retry leave no trace in the result.
    struct Row {
        std::string name, text;
        std::vector<std::string> events;
        bool ok;
    } rows[] = {
        {"two events",
         "event: put\ndata: {\"a\":1}\n\nevent: keep-alive\ndata: null\n\n",
         {"put|{\"a\":1}", "keep-alive|null"},
         true},
        {"CRLF and CR",
         "event: put\r\ndata: 1\r\n\r\nevent: patch\rdata: 2\r\r",
         {"put|1", "patch|2"},
         true},
        {"comments, no space, two data lines",
         ": hi\nevent:put\ndata:a\ndata: b\nid: 3\nretry: 10\n\n",
         {"put|a\nb"},
         true},
        {"no type is a message", "data: x\n\n", {"message|x"}, true},
        {"blank lines between", "\n\n\nevent: put\ndata: 1\n\n\n", {"put|1"}, true},
        {"an event not yet ended", "event: put\ndata: 1\n", {}, true},
        {"a page instead", "<html>\n<body>\n", {}, false},
        {"a NUL byte", "event: put\ndata: " + std::string(1, '\0') + "\n\n", {}, false},
        {"an event too long", "event: put\ndata: " + std::string(100, 'x') + "\n\n", {}, false},
        {"too long over many lines",
         "event: put\n" +
             [] {
                 std::string s;
                 // Each line is short, but twenty times five characters make 100, over the limit
                 // of 64, so the limit has to cover the whole event and not a single line.
                 for (int i = 0; i < 20; ++i) s += "data: 12345\n";
                 return s;
             }() +
             "\n",
         {},
         false},
        {"a line that never ends", std::string(1000, 'd'), {}, false},
    };
    for (const Row& row : rows) {
        // Size 1 splits every CR from its LF and every field name; 1000 hands over each of these
        // texts in a single call. The results must not depend on the split.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(row.name + ", pieces of " + std::to_string(piece));
            const Read got = ReadAll(row.text, piece);
            EXPECT_EQ(got.events, row.events);
            EXPECT_EQ(got.ok, row.ok) << got.error;
            EXPECT_EQ(got.error.empty(), row.ok);
        }
    }
}

TEST(EventStream, TheSinkStopsItAndItStaysStopped) {
    EventStream stream(64);
    int seen = 0;
    // The first event makes seen 1, so the sink refuses at once. A second delivery would raise
    // seen to 2, which the checks would catch.
    const auto once = [&](const EventStream::Event&) { return ++seen < 1; };
    EXPECT_FALSE(stream.Feed("data: 1\n\ndata: 2\n\n", once));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(stream.Ended());
    // Valid input after the stop is still refused, and the sink is not called for it.
    EXPECT_FALSE(stream.Feed("data: 3\n\n", once));
    EXPECT_EQ(seen, 1);
}

TEST(EventStream, TheTablesEventsDecodeOrEndTheStream) {
    LogCapture log;
    using Kind = GameFirebaseConfig::EventKind;
    // A put may carry null data, but leaving data out ends the stream, and a patch needs an
    // object, so 3 is refused. An unknown type ends the stream too, while keep-alive has no
    // effect. The row of 100000 nested brackets must come back as End and not exhaust the stack.
    struct Row {
        std::string type, data;
        Kind kind;
        std::string path;
    } rows[] = {
        {"put", R"({"path":"/","data":{"a":{"FbId":"a","Score":1}}})", Kind::Change, "/"},
        {"put", R"({"path":"/b","data":null})", Kind::Change, "/b"},
        {"patch", R"({"path":"/","data":{"b":{"Score":2}}})", Kind::Change, "/"},
        {"keep-alive", "null", Kind::Nothing, ""},
        {"cancel", "null", Kind::End, ""},
        {"auth_revoked", "\"credential is no longer valid\"", Kind::End, ""},
        {"surprise", "{}", Kind::End, ""},
        {"put", "not json", Kind::End, ""},
        {"put", R"({"data":1})", Kind::End, ""},
        {"put", R"({"path":5,"data":1})", Kind::End, ""},
        {"put", R"({"path":"/"})", Kind::End, ""},
        {"patch", R"({"path":"/","data":3})", Kind::End, ""},
        {"put",
         R"({"path":"/","data":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         Kind::End, ""},
        {"put", "{\"path\":\"/\xff\",\"data\":1}", Kind::End, ""},
    };
    for (const Row& row : rows) {
        // Cut to 60 characters because the nested row is over 200000 long.
        SCOPED_TRACE(row.type + " " + row.data.substr(0, 60));
        GameFirebaseConfig::StreamChange change;
        std::string why;
        EXPECT_EQ(GameFirebaseConfig::DecodeEvent(row.type, row.data, change, why), row.kind);
        // The path means something only for a change; the other rows leave it empty in the table.
        if (row.kind == Kind::Change) {
            EXPECT_EQ(change.path, row.path);
        }
        // Every ending has to give a reason, including the plain cancel.
        if (row.kind == Kind::End) {
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
