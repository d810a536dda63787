// Rules: the expression language, the read and write walks, the game's own rules file over real
// HTTP, files refused at load, the rules endpoint, and signed tokens.
#include <gtest/gtest.h>

#include <filesystem>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"
#include "dbserver/RuleRegex.h"
#include "dbserver/Rules.h"
#include "dbserver/Tokens.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

// The server is started with this value as its secret, and the tests send the same value as the
// auth query parameter, which makes a request the owner's. Player requests carry a token from
// IssueToken instead.
constexpr const char* SECRET = "owner-secret-for-tests";
// Milliseconds since the epoch, handed to the rules as the value of now. Two tests lean on the
// figure: one expression wants it between 1600000000000 and 1800000000000, and the "24 now" write
// stores exactly 1700000000000, so a new value must be carried into those cases too.
constexpr int64_t NOW = 1700000000000;

// A default Auth has no uid and no admin flag, and the rules see it as auth == null. Members read
// from it, such as auth.uid, are null as well rather than an error.
dbserver::Auth Anon() {
    return {};
}
// Only the admin flag is set and there is no uid, so what passes does so through the flag and not
// through a rule that names a user. The walks accept this caller even where the rules are an empty
// object.
dbserver::Auth Owner() {
    dbserver::Auth a;
    a.admin = true;
    return a;
}
// Sets a uid and nothing else. Rules then see auth.provider as 'custom' while auth.token.sub stays
// null, as the expression cases show.
dbserver::Auth User(const std::string& uid) {
    dbserver::Auth a;
    a.uid = uid;
    return a;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so
// cannot stand in a function that returns one. When parsing fails, the test is already marked
// failed with the text and the parser's message, and the caller goes on with default-constructed
// Rules instead of dereferencing nothing.
dbserver::Rules Load(const std::string& text) {
    std::string error;
    auto rules = dbserver::Rules::Parse(text, error);
    EXPECT_TRUE(rules) << text << "\n" << error;
    return rules ? std::move(*rules) : dbserver::Rules();
}

// {"rules": {".read": EXPR}} with EXPR quoted
std::string ReadRule(const std::string& expr) {
    // Dumping the expression through json adds the quotes and escapes whatever needs it, so an
    // expression can be written plainly in a table. The expression's first character lands at
    // column 22 of the result when nothing in it is escaped.
    return R"J({"rules": {".read": )J" + json(expr).dump() + "}}";
}

}  // namespace

// ---- The expression language, evaluated through the read walk at the root ----

TEST(RuleExpressions, EvaluateAsTheHostedDatabaseDoes) {
    // The values cover the types the cases ask about: object, boolean, number and string. The
    // emoji string is two characters but three UTF-16 units, one for the letter and a surrogate
    // pair for the emoji, which is why its length is expected to be 3.
    const json data = json::parse(R"J({"users": {"u1": {"name": "Ann", "age": 30}},
        "flag": true, "n": 5, "s": "Hello", "emoji": "a😀"})J");
    // Here granted is the outcome of a read, not the value of the expression. An expression that
    // evaluates to false and one that fails during evaluation both deny, so a false row alone does
    // not tell which of the two happened.
    struct Case {
        const char* expr;
        dbserver::Auth auth;
        bool granted;
    };
    // To tell an error from a plain false, some rows are built so that false could not be the
    // outcome by logic alone. With (auth.p.length > 1) || true, a left side that was merely false
    // would grant, so the denial shows that the error ended the evaluation. Swapping the operands
    // grants, because || stops at true. The same thinking applies to !root.child('n').val(), where
    // a number is refused as a condition instead of being converted.
    const std::vector<Case> cases = {
        {"true", Anon(), true},
        {"false", Anon(), false},
        {"auth == null", Anon(), true},
        {"auth != null", User("u1"), true},
        {"auth.uid !== 'x'", Anon(), true},  // a member of null is null, no error
        {"auth.foo.baz == null", Anon(), true},
        {"auth.token.admin == true", Anon(), false},
        {"auth.uid == 'u1'", User("u1"), true},
        {"auth.uid == 5", User("5"), false},  // no coercion
        {"auth.provider == 'custom'", User("u1"), true},
        {"auth.token.sub == null", User("u1"), true},
        {"root.child('users/' + auth.uid).exists()", User("u1"), true},
        {"root.child('users/' + auth.uid).exists()", Anon(), false},  // null in +: error
        {"(auth.p.length > 1) || true", Anon(), false},               // an error poisons the ||
        {"true || auth.p.length > 1", Anon(), true},  // short-circuit: never evaluated
        {"false && auth.p.length > 1", Anon(), false},
        {"root.parent().exists()", Anon(), false},
        {"root.child('users').child('u1').parent().parent().child('n').val() == 5", Anon(), true},
        {"root.child('users/u1/name').val() == 'Ann'", Anon(), true},
        {"root.child('users/u1').val() == null", Anon(), false},  // a node with children
        {"root.child('users/u1').exists() && root.child('users/u1').hasChildren()", Anon(), true},
        {"root.child('users/u1').hasChildren(['name', 'age'])", Anon(), true},
        {"root.child('users/u1').hasChildren(['name', 'mail'])", Anon(), false},
        {"root.child('users/u1').hasChildren([auth.uid])", Anon(), false},  // null element
        {"root.child('n').hasChildren()", Anon(), false},
        {"root.child('users').hasChild('u1/name')", Anon(), true},
        {"root.child('').exists()", Anon(), false},
        {"root.child('n').isNumber() && root.child('s').isString()", Anon(), true},
        {"root.child('flag').isBoolean() && !root.child('users').isNumber()", Anon(), true},
        {"root.child('n').getPriority() == null", Anon(), true},
        {"root.child('absent').val() == null && !root.child('absent').exists()", Anon(), true},
        {"root.child('absent').val() > 1", Anon(), false},  // null ordered: error
        {"root.child('s').val().length == 5", Anon(), true},
        {"root.child('emoji').val().length == 3", Anon(), true},  // UTF-16 units
        {"root.child('s').val().contains('ell')", Anon(), true},
        {"root.child('s').val().beginsWith('He') && root.child('s').val().endsWith('lo')", Anon(),
         true},
        {"root.child('s').val().replace('l', 'L') == 'HeLLo'", Anon(), true},
        {"root.child('s').val().toLowerCase() == 'hello'", Anon(), true},
        {"root.child('s').val().toUpperCase() == 'HELLO'", Anon(), true},
        {"root.child('s').val()['contains']('H')", Anon(), true},
        {"'foo1'.contains(auth.uid)", User("1"), true},
        {"'foo1'.contains(root.child('n').val())", Anon(), false},  // a number: error
        {"root.child('n').val().length > 0", Anon(), false},        // length of a number
        {"root.child('s').val().matches(/^H.l+o$/)", Anon(), true},
        {"root.child('s').val().matches(/ell/)", Anon(), true},
        {"root.child('s').val().matches(/^hello$/i)", Anon(), true},
        {"root.child('s').val().matches(/^hello$/)", Anon(), false},
        {"root.child('n').val().matches(/5/)", Anon(), false},  // matches on a number
        {"'one' == 1", Anon(), false},
        {"'1' != 1", Anon(), true},
        {"1 + 2 * 3 == 7 && (1 + 2) * 3 == 9 && 7 % 4 == 3 && -2 < 0", Anon(), true},
        {"'a' + 1 == 'a1' && 1 + 'a' == '1a' && 0.5 + '' == '0.5'", Anon(), true},
        {"1e21 + '' == '1e+21' && 1e-7 + '' == '1e-7' && 100 + '' == '100'", Anon(), true},
        {"true + 1 == 2", Anon(), false},  // bool in +: error
        {"(1/0) > 2 || (1/0) < 2", Anon(), false},
        {"1/0 + '' == 'NaN'", Anon(), true},
        {"'abc' < 'abd' && 'b' > 'a' && 2 >= 2 && 2 <= 3", Anon(), true},
        {"'2' < 3", Anon(), false},  // mixed ordering: error
        {"'x' * 2 == 0", Anon(), false},
        {"now > 1600000000000 && now < 1800000000000", Anon(), true},
        {"root.child('flag').val() ? true : false", Anon(), true},
        {"root.child('n').val() ? true : false", Anon(), false},  // a number as condition
        {"!root.child('n').val()", Anon(), false},
        {"query.orderByKey && !query.orderByValue && query.orderByChild == null", Anon(), true},
        {"query.limitToLast == null", Anon(), true},
    };
    for (const auto& c : cases) {
        dbserver::Rules rules = Load(ReadRule(c.expr));
        // The empty path is the root, so data and root name the same node in these expressions. A
        // null query pointer stands for a plain read, which the rules see as ordered by key with
        // no child order and no limit; the last two rows depend on that.
        EXPECT_EQ(rules.CanRead({}, c.auth, data, nullptr, NOW), c.granted) << c.expr;
    }
}

// One rule on L ties the read to how it is asked for: the order must be by Score and the limit at
// most 50. The stored data stays the same through the test, so a change in the answer can come
// only from the query.
TEST(RuleExpressions, QueryVariablesDescribeTheRead) {
    dbserver::Rules rules = Load(R"J({"rules": {"L": {
        ".read": "query.orderByChild == 'Score' && query.limitToLast <= 50",
        ".indexOn": "Score"}}})J");
    // Builds a query ordered by a child. The child is given twice, as a path of one key and as
    // text, and the two must agree for the query to be consistent.
    auto query = [](const std::string& order, std::optional<int64_t> last) {
        dbserver::Query q;
        q.order = dbserver::Query::Order::Child;
        q.child = {order};
        q.childText = order;
        q.limitToLast = last;
        return q;
    };
    const json root = json::parse(R"J({"L": {"a": {"Score": 1}}})J");
    // Each query probes one half of the condition: 50 meets the bound exactly, 100 has the right
    // order but exceeds it, and the one by Name is within the limit (5) but has the wrong order.
    const auto fifty = query("Score", 50), hundred = query("Score", 100), byName = query("Name", 5);
    EXPECT_TRUE(rules.CanRead({"L"}, Anon(), root, &fifty, NOW));
    EXPECT_FALSE(rules.CanRead({"L"}, Anon(), root, &hundred, NOW));
    EXPECT_FALSE(rules.CanRead({"L"}, Anon(), root, &byName, NOW));
    // Without a query, orderByChild is null, so the first comparison is false and && stops before
    // query.limitToLast <= 50, which would otherwise order a null against a number and fail.
    EXPECT_FALSE(rules.CanRead({"L"}, Anon(), root, nullptr, NOW));
    // The index is looked up by the path that holds .indexOn and the child's name. It is declared
    // beside the read rule but is asked about separately, with no caller or data involved.
    EXPECT_TRUE(rules.HasIndex({"L"}, "Score"));
    EXPECT_FALSE(rules.HasIndex({"L"}, "FbId"));
}

// ---- The read and write walks, through Rules ----

TEST(RuleWalks, ReadsCascadeDownAndWritesAreGrantedAndValidated) {
    using W = std::vector<dbserver::Write>;
    // A null pointer becomes a JSON null, and writing null means deleting the path. Other values
    // are given as JSON text, so a string needs its own quotes inside the C++ literal.
    auto write = [](dbserver::Path p, const char* value) {
        return dbserver::Write{std::move(p), value ? json::parse(value) : json()};
    };
    // Where what begins with a number that also appears in WorkedCasesAnswerAsTheHostedDatabase,
    // both tables hold the same scenario, here at the level of Rules and there through HTTP
    // requests. A change to the expected outcome of one belongs in the other too.
    struct Case {
        const char* what;
        const char* rules;
        const char* data;
        W writes;
        dbserver::Auth auth;
        bool allowed;
    };
    // $uid takes the key found at that level of the written path, so the rule compares the caller
    // with the record's own key. The grant holds for everything beneath it: u1 may also write
    // users/u1/x, although no rule stands there.
    const char* uidRule =
        R"J({"users": {"$uid": {".write": "auth != null && auth.uid == $uid"}}})J";
    // A grant alone is not enough: writing "x" at a passes .write and is then refused by
    // .validate. Deleting a is accepted although null is not a number, because validation is
    // skipped where the new value is gone.
    const char* number = R"J({"a": {".write": true, ".validate": "newData.isNumber()"}})J";
    // The validation sits one level below the written path. Writing {"b":1} at a must therefore
    // descend into the new value and refuse the number, while {"c":1} passes because nothing is
    // declared for c.
    const char* bString = R"J({"a": {".write": true, "b": {".validate": "newData.isString()"}}})J";
    // The wildcard applies to children that have no rule under their own name. In {"b":1,"c":2}
    // the b goes to its named rule and c falls to $other, whose false refuses the whole write.
    const char* other = R"J({"a": {".write": true, "b": {".validate": true},
                                 "$other": {".validate": false}}})J";
    // Validation looks at the tree as it will be after the write, at ancestors of the written path
    // as well. From {"x":1,"y":2}, setting x to 5 yields {"x":5,"y":2} and passes; deleting y
    // leaves {"x":1} and is refused. Deleting a itself passes, since a then no longer exists to be
    // validated.
    const char* xy = R"J({"a": {".write": true, ".validate": "newData.hasChildren(['x','y'])"}})J";
    // The !data.exists() part must come first. With nothing stored, data.val() is null, and
    // ordering a number against null is an error that refuses the write; case 17 has no such guard
    // and is denied for that reason. With 10 stored, 12 is accepted and 5 is not.
    const char* grows = R"J({"s": {".write": true,
                              ".validate": "!data.exists() || newData.val() >= data.val()"}})J";
    // Write grants run from the root down to the written path and cannot be taken back lower down,
    // so case 39 passes despite the false on b. They do not reach upward either: in case 15 the
    // grant on a/b does not cover a write at a. When several paths are written together, as in
    // cases 21 and 22, a single path without a grant refuses them all.
    const std::vector<Case> cases = {
        {"5 own id", uidRule, "null", {write({"users", "u1"}, "1")}, User("u1"), true},
        {"5 other id", uidRule, "null", {write({"users", "u1"}, "1")}, User("u2"), false},
        {"5 anonymous", uidRule, "null", {write({"users", "u1"}, "1")}, Anon(), false},
        {"5 deeper", uidRule, "null", {write({"users", "u1", "x"}, "1")}, User("u1"), true},
        {"6 string", number, "null", {write({"a"}, "\"x\"")}, Anon(), false},
        {"6 number", number, "null", {write({"a"}, "5")}, Anon(), true},
        {"7 delete skips validate", number, R"J({"a":5})J", {write({"a"}, nullptr)}, Anon(), true},
        {"8 child validated", bString, "null", {write({"a"}, R"J({"b":1})J")}, Anon(), false},
        {"9 no rule there", bString, "null", {write({"a"}, R"J({"c":1})J")}, Anon(), true},
        {"10 $other false", other, "null", {write({"a"}, R"J({"b":1,"c":2})J")}, Anon(), false},
        {"10 named only", other, "null", {write({"a"}, R"J({"b":1})J")}, Anon(), true},
        {"11 merged patch", xy, R"J({"a":{"x":1,"y":2}})J", {write({"a", "x"}, "5")}, Anon(), true},
        {"13 ancestor sees delete",
         xy,
         R"J({"a":{"x":1,"y":2}})J",
         {write({"a", "y"}, nullptr)},
         Anon(),
         false},
        {"14 whole delete", xy, R"J({"a":{"x":1,"y":2}})J", {write({"a"}, nullptr)}, Anon(), true},
        {"15 grant below",
         R"J({"a": {"b": {".write": true}}})J",
         "null",
         {write({"a"}, R"J({"b":1})J")},
         Anon(),
         false},
        {"16 grows", grows, R"J({"s":10})J", {write({"s"}, "12")}, Anon(), true},
        {"16 shrinks", grows, R"J({"s":10})J", {write({"s"}, "5")}, Anon(), false},
        {"17 null ordered",
         R"J({"s": {".write": true, ".validate": "newData.val() > data.val()"}})J",
         "null",
         {write({"s"}, "5")},
         Anon(),
         false},
        {"21 one path refused",
         R"J({"a": {".write": true}, "b": {".write": false}})J",
         "null",
         {write({"a", "x"}, "1"), write({"b", "y"}, "2")},
         Anon(),
         false},
        {"21 both granted",
         R"J({"a": {".write": true}, "b": {".write": true}})J",
         "null",
         {write({"a", "x"}, "1"), write({"b", "y"}, "2")},
         Anon(),
         true},
        {"22 sibling not granted",
         R"J({"a": {"x": {".write": true}}})J",
         "null",
         {write({"a", "x"}, "1"), write({"a", "y"}, "2")},
         Anon(),
         false},
        {"23 deep validate",
         R"J({"a": {".write": true, "b": {"c": {".validate": "newData.isString()"}}}})J",
         "null",
         {write({"a", "b", "c"}, "1")},
         Anon(),
         false},
        {"24 now",
         R"J({"t": {".write": true, ".validate": "newData.val() == now"}})J",
         "null",
         {write({"t"}, "1700000000000")},
         Anon(),
         true},
        {"24 not now",
         R"J({"t": {".write": true, ".validate": "newData.val() == now"}})J",
         "null",
         {write({"t"}, "123")},
         Anon(),
         false},
        {"26 create once",
         R"J({"a": {".write": "!data.exists()"}})J",
         R"J({"a":1})J",
         {write({"a"}, "2")},
         Anon(),
         false},
        {"26 create",
         R"J({"a": {".write": "!data.exists()"}})J",
         "null",
         {write({"a"}, "2")},
         Anon(),
         true},
        {"27 push record",
         R"J({"list": {".write": true, "$id": {".validate": "newData.hasChildren(['t'])"}}})J",
         "null",
         {write({"list", "-Nx"}, R"J({"t":1})J")},
         Anon(),
         true},
        {"27 push plain",
         R"J({"list": {".write": true, "$id": {".validate": "newData.hasChildren(['t'])"}}})J",
         "null",
         {write({"list", "-Nx"}, "5")},
         Anon(),
         false},
        {"39 false below a grant",
         R"J({"a": {".write": true, "b": {".write": false}}})J",
         "null",
         {write({"a", "b"}, "1")},
         Anon(),
         true},
        {"4 no rules", "{}", "null", {write({"x"}, "1")}, Anon(), false},
        {"root validate sees the new tree",
         R"J({".write": true, ".validate": "newData.child('a').val() == 1"})J",
         R"J({"a":0,"b":1})J",
         {write({"a"}, "1")},
         Anon(),
         true},
        {"parent of newData is new",
         R"J({"a": {".write": true, "b": {".validate": "newData.parent().child('c').val() == 2"}}})J",
         R"J({"a":{"c":1}})J",
         {write({"a"}, R"J({"b":1,"c":2})J")},
         Anon(),
         true},
        {"owner passes every rule", "{}", "null", {write({"x"}, "1")}, Owner(), true},
    };
    for (const auto& c : cases) {
        // The table holds just the tree under "rules", so each row stays short. The wrapper is
        // added here, where the parser demands it.
        dbserver::Rules rules = Load(std::string(R"J({"rules": )J") + c.rules + "}");
        // The data column is the tree before the write. All writes of a row go in one call,
        // because they are judged together against one resulting tree. The answer does not say
        // whether a missing grant or a failed validation caused a refusal.
        EXPECT_EQ(rules.CanWrite(json::parse(c.data), c.writes, c.auth, NOW), c.allowed) << c.what;
    }

    // The false on a does not block the grant on a/b, since a read needs one grant somewhere along
    // its path. The rule on c reads the data itself, to show which node data refers to during the
    // walk.
    dbserver::Rules reads = Load(R"J({"rules": {"a": {".read": false, "b": {".read": true}},
                                              "c": {".read": "data.child('open').val() == true"}}})J");
    const json root = json::parse(R"J({"a": {"b": 1, "c": 2}, "c": {"open": true}})J");
    EXPECT_TRUE(reads.CanRead({"a", "b"}, Anon(), root, nullptr, NOW));
    // The path goes below the number stored at b, where nothing exists. The grant on b still
    // covers it: whether a value is there plays no part when the rule does not ask for it.
    EXPECT_TRUE(reads.CanRead({"a", "b", "deeper"}, Anon(), root, nullptr, NOW));
    EXPECT_FALSE(reads.CanRead({"a"}, Anon(), root, nullptr, NOW));  // not a filter
    EXPECT_FALSE(reads.CanRead({}, Anon(), root, nullptr, NOW));
    // Here the requested node c/x is absent, yet the rule passes because data stands for the node
    // that carries the rule, which is c, and not for the node being read.
    EXPECT_TRUE(reads.CanRead({"c", "x"}, Anon(), root, nullptr, NOW));
    // The same rule with open set to 1 instead of true. Equality does not convert between types,
    // so 1 == true is false and the read is refused.
    EXPECT_FALSE(
        reads.CanRead({"c"}, Anon(), json::parse(R"J({"c": {"open": 1}})J"), nullptr, NOW));
}

// MayWrite is given a path and a caller but neither stored data nor a body. It has to answer true
// whenever some data or body could lead to a grant, so true promises nothing, while false means
// the write can be turned down before its body is known. CanWrite still has to decide the rest.
TEST(RuleWalks, MayWriteIsFalseOnlyWhenNoBodyCouldBeGranted) {
    dbserver::Rules rules = Load(R"J({"rules": {
        "L": {"$id": {".write": "auth != null && auth.uid == $id"}},
        "D": {".write": "data.exists() || auth.uid == 'x'"},
        "E": {"deep": {"$k": {".write": "newData.val() == $k"}}},
        "F": {".write": "auth.uid.length > 100 || false"},
        "G": {".write": "data.exists() && auth != null"}}})J");
    struct Case {
        dbserver::Path path;
        dbserver::Auth auth;
        bool may;
    };
    // What cannot be known yet counts as possible. For G, data.exists() is unknown: joined by &&
    // with auth != null it is certainly false for an anonymous caller but still open for u1. For F
    // everything is known: "u1" has length 2, so 2 > 100 is false and || false keeps it so. At L
    // the key $id is open, so u2 might write their own record, but an anonymous caller fails for
    // any key.
    const std::vector<Case> cases = {
        {{"L", "u1"}, User("u1"), true}, {{"L", "u1"}, User("u2"), false},
        {{"L", "u1"}, Anon(), false},    {{"L"}, User("u2"), true},  // a PATCH may reach it
        {{"L"}, Anon(), false},          {{}, User("u2"), true},
        {{"D"}, Anon(), true},  // depends on the data
        {{"E"}, Anon(), true},           {{"F"}, User("u1"), false},
        {{"G"}, Anon(), false},          {{"G"}, User("u1"), true},
        {{"Other"}, User("u1"), false},  {{"Other"}, Owner(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.MayWrite(c.path, c.auth), c.may)
            << dbserver::PathText(c.path) << " as " << c.auth.uid.value_or("nobody");
}

// ---- Files refused at load, with where ----

TEST(RuleFiles, AnythingNotUnderstoodRefusesTheWholeFileWithItsPosition) {
    struct Case {
        std::string text;
        const char* position;  // "LINE:COLUMN" the error starts with
    };
    // Well-formed JSON that is 100000 objects deep inside "rules". The tail closes the innermost
    // {} itself, then one brace for each level and one more for the outer object, so the depth is
    // what is wrong with it. A parser that recursed without a bound would run out of stack here.
    std::string deep = R"J({"rules":)J";
    for (int i = 0; i < 100000; ++i) deep += R"J({"a":)J";
    deep += "{}" + std::string(100001, '}');
    // The same idea inside an expression: 5000 pairs of parentheses around true. The JSON around
    // it is shallow, so the limit on the file's nesting cannot be what refuses it.
    std::string nested = "true";
    for (int i = 0; i < 5000; ++i) nested = "(" + nested + ")";
    // Kept out of the refused list on purpose. It is as long as the sum built next, but it has to
    // load, and it is evaluated at the end of the test.
    std::string chain = "true";
    for (int i = 0; i < 5000; ++i) chain += " && true == true";
    // 5000 additions in a row are refused, although the expression is valid and would be true.
    // Length is treated differently here than for the && chain above.
    std::string sum = "1";
    for (int i = 0; i < 5000; ++i) sum += " + 1";
    sum += " > 0";
    const std::vector<Case> cases = {
        {R"J({"rules": {".read": "7"}})J", "1:22:"},
        {R"J({"rules": {".read": "'foo'"}})J", "1:22:"},
        {R"J({"rules": {".read": "skies === 'blue'"}})J", "1:22:"},
        {R"J({"rules": {"x": {".read": "$color == 'red'"}}})J", "1:28:"},
        {R"J({"rules": {".read": "newData.exists()"}})J", "1:22:"},
        {R"J({"rules": {"c": {".validate": "newData.val().matches('^a')"}}})J", "1:54:"},
        {R"J({"rules": {".read": "var x = 8"}})J", "1:22:"},
        {R"J({"rules": {".read": "root = 5"}})J", "1:27:"},
        {R"J({"rules": {".read": "true; false"}})J", "1:26:"},
        {R"J({"rules": {".read": "2 ** 3 == 8"}})J", "1:25:"},
        {R"J({"rules": {".read": "true ? 1 : false"}})J", "1:29:"},
        {R"J({"rules": {".read": "auth.foo.notFound()"}})J", "1:30:"},
        {R"J({"rules": {".read": "root.val().x == 1"}})J", "1:32:"},
        {R"J({"rules": {".read": "root.child('a') != null"}})J", "1:26:"},
        {R"J({"rules": {".read": "root.hasChildren('a', 'b')"}})J", "1:26:"},
        {R"J({"rules": {".read": "root.hasChildren(['a', 7])"}})J", "1:45:"},
        {R"J({"rules": {".read": "query.x == 1"}})J", "1:27:"},
        {R"J({"rules": {".write": "query.limitToLast == 1"}})J", "1:23:"},
        {R"J({"rules": {".read": "root['exi' + 'sts']()"}})J", "1:33:"},
        {R"J({"rules": {".read": "root.exists"}})J", "1:26:"},
        {R"J({"rules": {".read": "root.nothing()"}})J", "1:26:"},
        {R"J({"rules": {".read": "'a'.matches(/x/ig)"}})J", "1:38:"},
        {R"J({"rules": {".read": "'a'.matches(/(^foo$|bar)/)"}})J", "1:36:"},
        {R"J({"rules": {".read": "'a'.matches(/^(foo|)$/)"}})J", "1:41:"},
        {R"J({"rules": {".read": "'a'.matches(/(a)\\1/)"}})J", "1:38:"},
        {R"J({"rules": {".read": "'a'.matches(/a*?/)"}})J", "1:37:"},
        {R"J({"rules": {".read": "true < 1"}})J", "1:22:"},
        {R"J({"rules": {".read": "typeof auth == 'object'"}})J", "1:22:"},
        {R"J({"rules": {".read": "auth.uid & 1"}})J", "1:31:"},
        {R"J({"rules": {".read": "'unterminated}})J", "1:21:"},
        {R"J({"rules": {".read": 5}})J", "1:21:"},
        {R"J({"rules": {".indexOn": [1]}})J", "1:25:"},
        {R"J({"rules": {".unknown": true}})J", "1:12:"},
        {R"J({"rules": {"$a": {}, "$b": {}}})J", "1:22:"},
        {R"J({"rules": {"$a": {"$a": {}}}})J", "1:19:"},
        {R"J({"rules": {"a": {}, "a": {}}})J", "1:21:"},
        {R"J({"rules": {"a#b": {}}})J", "1:12:"},
        {R"J({"rules": []})J", "1:11:"},
        {R"J({"other": {}})J", "1:1:"},
        {R"J({"rules": {}} x)J", "1:15:"},
        {"not json", "1:1:"},
        {"{\"rules\": {\n  // a comment\n  \".read\": \"auth != nul\"\n}}", "3:21:"},
        {"{\"rules\": {\n  /* two\n lines */ \".write\": \"now > 'x' && nope\"\n}}", "3:35:"},
        {R"J({"rules": {".read": "\u0061uth == null && x"}})J", "1:43:"},
        {deep, "1:"},
        {ReadRule(nested), "1:"},
        {ReadRule(sum), "1:"},
        {std::string(300 * 1024, ' ') + R"J({"rules": {}})J", "1:1:"},
    };
    for (const auto& c : cases) {
        std::string why;
        // The message is cut to 80 characters because a few of these texts run to hundreds of
        // kilobytes.
        EXPECT_FALSE(dbserver::Rules::Parse(c.text, why)) << c.text.substr(0, 80);
        // Searching backwards from index 0 can match only at the start, so this is a prefix test.
        // Finding the position somewhere later in the message yields another index or npos and
        // fails.
        EXPECT_EQ(why.rfind(c.position, 0), 0u) << c.text.substr(0, 80) << "\n -> " << why;
        // Requires some words after the position and its separator, so an error made of a bare
        // position does not pass.
        EXPECT_GT(why.size(), std::string(c.position).size() + 2) << why;
    }
    // What loads: comments, booleans, wildcards, the hosted forms
    for (
        const char* good : {
            R"J({"rules": {/* c */ ".read": true, "a": {".write": "auth.uid === 'x'"}} // end
             })J",
            R"J({"rules": {"a": {"$b": {"c": {"$d": {".validate": "$b + $d != ''"}}}}}})J",
            R"J({"rules": {".read": "query.orderByChild === 'Score' && query.limitToFirst == null && query.startAt == null && query.endAt == null && query.equalTo == null && !query.orderByPriority"}})J",
            R"J({"rules": {".read": "auth.token.email.endsWith('@x.org') && auth.token.email_verified == true"}})J",
            R"J({"rules": {"x": {".validate": "newData.val().matches(/^[a-z0-9_\\-]{3,16}$/i) || newData.val().matches(/^$/) || newData.val().matches(/\\d+(\\.\\d*)?/)"}}})J",
            R"J({"rules": {".read": "root.child('a').child(auth.uid).val() == 1 ? true : root.hasChildren()"}})J",
        }) {
        std::string why;
        // These must load, but they are not evaluated: what matters is that the parser accepts the
        // forms, such as a trailing comment after the closing brace, ===, and a regex whose
        // backslashes are doubled because it sits in a JSON string.
        EXPECT_TRUE(dbserver::Rules::Parse(good, why)) << good << "\n" << why;
    }
    // A long chain of && is one level, not thousands: it loads and evaluates
    dbserver::Rules long_ = Load(ReadRule(chain));
    // The data is null and is not consulted by the expression. Every link is true == true, so
    // evaluation cannot stop early and goes through the whole chain.
    EXPECT_TRUE(long_.CanRead({}, Anon(), json(), nullptr, NOW));
}

// Exercises the regex engine directly, without a rules file around it. The patterns therefore need
// escaping for C++ only, where a rule would need its backslashes escaped for JSON as well.
TEST(RuleRegexes, MatchTheSubsetInLinearTime) {
    struct Case {
        const char* pattern;
        bool ignoreCase;
        std::string text;
        bool matches;
    };
    // A pattern without anchors is searched for anywhere in the text, so bar is found in
    // foobarbaz, while ^ and $ tie it to the ends. The dot takes a whole character: é is two bytes
    // in UTF-8 yet a.c matches aéc. It does not take a newline. The last text starts with two
    // bytes that are not valid UTF-8, and the x after them must still be found.
    const std::vector<Case> cases = {
        {"bar", false, "foobarbaz", true},
        {"^bar", false, "foobar", false},
        {"bar$", false, "foobar", true},
        {"^[A-Z][A-Z]$", false, "DE", true},
        {"^[A-Z][A-Z]$", false, "de", false},
        {"^[A-Z][A-Z]$", true, "de", true},
        {"^[A-Z][A-Z]$", false, "DEU", false},
        {"^a.c$", false, "aéc", true},
        {"^a.c$", false, "a\nc", false},
        {"^\\d{3}-\\d{2,}$", false, "123-45678", true},
        {"^\\d{3}-\\d{2,}$", false, "123-4", false},
        {"^(ab|cd)+$", false, "abcdab", true},
        {"^(ab|cd)+$", false, "abca", false},
        {"^[^0-9]*$", false, "abc", true},
        {"^[^0-9]*$", false, "ab1", false},
        {"^\\w+@\\w+\\.org$", false, "me@x.org", true},
        {"^\\s*$", false, " \t", true},
        {"^\\S?$", false, "ab", false},
        {"^a{2}$", false, "aa", true},
        {"^a{2}$", false, "aaa", false},
        {"^a?b$", false, "b", true},
        {"^$", false, "", true},
        {"^$", false, "x", false},
        {"^[\\d.]+$", false, "1.5", true},
        {"^[a\\-z]+$", false, "a-z", true},
        {"^[a\\-z]+$", false, "b", false},
        {"x", false, "\xff\xfex", true},  // invalid UTF-8 is read, not refused
    };
    for (const auto& c : cases) {
        std::string why;
        size_t at = 0;
        auto re = dbserver::RuleRegex::Compile(c.pattern, c.ignoreCase, why, at);
        // Must be a fatal check, since re is dereferenced on the next line. Its failure ends the
        // whole test, so later rows are not tried.
        ASSERT_TRUE(re) << c.pattern << ": " << why;
        EXPECT_EQ(re->Matches(c.text), c.matches) << c.pattern << " on " << c.text;
    }
    // The pattern that takes a backtracking matcher exponential time answers at once here;
    // a hang would show as the test's time-out, not as a timed assertion.
    std::string why;
    size_t at = 0;
    // The final ! makes a match impossible. A backtracking matcher would try the ways of splitting
    // the run of a's between the inner and outer +, and their number doubles with each further a.
    auto evil = dbserver::RuleRegex::Compile("^(a+)+$", false, why, at);
    ASSERT_TRUE(evil);
    EXPECT_FALSE(evil->Matches(std::string(100000, 'a') + "!"));
    // Here the inner loops can also match nothing at all, so a matcher that keeps repeating an
    // empty step would never finish. The text is not empty and has no b, so the answer must be no.
    auto nested = dbserver::RuleRegex::Compile("^((a*)*b)*$", false, why, at);
    ASSERT_TRUE(nested);
    EXPECT_FALSE(nested->Matches(std::string(100000, 'a')));
    // Several of these are legal JavaScript, among them the lookahead, \b, [^] and an anchor in
    // the middle. They are refused because the supported subset is smaller. Others are malformed
    // anywhere, like z-a or {3,1}. The repeat count of 2000 and the deep groups are refused for
    // their size alone.
    for (const char* bad :
         {"a{2000}", "(((((((((((((((((((((((((((((((((((a)))))))))))))))))))))))))))))))))))",
          "(?=a)", "\\b", "[z-a]", "a**", "(a", "a)", "[a", "a|", "^^a", "a$b", "\\u0041", "a{3,1}",
          "{1}", "[]", "[^]"})
        EXPECT_FALSE(dbserver::RuleRegex::Compile(bad, false, why, at)) << bad;
}

// ---- The game's own rules over real HTTP ----

namespace {

class GameRulesServer : public ServerTest {
  protected:
    // gtest runs this before each test of the fixture, so each one begins with a server started on
    // the game's rules. A test that swaps the rules does not affect the next.
    void SetUp() override {
        dbserver::ServerOptions options;
        options.secret = SECRET;
        Start(GameRules(), options);
    }
    // Returns the bare parameter with neither ? nor &, so the caller adds the one that fits the
    // URL. A token can be had for any valid uid, whether or not a record exists under it.
    std::string As(const std::string& uid) { return "auth=" + server->IssueToken(uid); }
    // Reads as the owner, so the answer shows what is stored whatever rules are in force. The path
    // must end in .json and carry no query of its own, because ?auth= is appended.
    json Get(const std::string& path) {
        return json::parse(Call(*client, "GET", path + "?auth=" + SECRET).body);
    }
};

// A record that the game's rules accept at the key 42 for the player 42. Its score of 10 is the
// level that the refused and allowed scores are measured against.
const std::string RECORD = R"J({"CountryCode":"US","FbId":"42","Score":10,"UserName":"Ann"})J";

// The arguments are pieces of JSON text, not plain values, so a string needs its quotes. This lets
// a case give a field the wrong type: "42" in escaped quotes is a valid FbId, while a bare 42
// sends a number.
std::string Record(const std::string& fbId, const std::string& score, const std::string& name,
                   const std::string& country) {
    return R"J({"CountryCode":)J" + country + R"J(,"FbId":)J" + fbId + R"J(,"Score":)J" + score +
           R"J(,"UserName":)J" + name + "}";
}

}  // namespace

TEST_F(GameRulesServer, APlayerWritesOnlyTheirOwnWellFormedRecord) {
    const std::string owner = std::string("auth=") + SECRET;
    // Both records have to exist before the tables run, hence the fatal checks. Score 10 for
    // player 42 gives "Score down" something to fall below, and player 43 is the neighbour whose
    // record must survive untouched.
    ASSERT_EQ(Call(*client, "PUT", "/Leaderboard/42.json?" + As("42"), RECORD).status, 200);
    ASSERT_EQ(Call(*client, "PUT", "/Leaderboard/43.json?" + As("43"),
                   Record("\"43\"", "5", "\"Bo\"", "\"DE\""))
                  .status,
              200);
    struct Case {
        const char* what;
        const char* method;
        std::string url;
        std::string body;
        int status;
    };
    const std::string me = "/Leaderboard/42.json?" + As("42");
    // Most rows take an acceptable write and spoil one thing, so the refusal can be traced to it.
    // Bad names and country codes come with a score of 11, which alone would be fine. The negative
    // score goes to player 44, who has no record yet, so it is not refused for being lower than an
    // earlier one. The lone Score of 5 is below the stored 10; a put of 80 at the same path is
    // accepted later.
    const std::vector<Case> cases = {
        {"anonymous", "PUT", "/Leaderboard/42.json", RECORD, 401},
        {"other uid", "PUT", "/Leaderboard/42.json?" + As("43"), RECORD, 401},
        {"forged token", "PUT", "/Leaderboard/42.json?auth=42.forged", RECORD, 401},
        {"FbId forged", "PUT", me, Record("\"43\"", "999999999", "\"Ann\"", "\"US\""), 401},
        {"FbId a number", "PUT", me, Record("42", "20", "\"Ann\"", "\"US\""), 401},
        {"Score down", "PUT", me, Record("\"42\"", "9", "\"Ann\"", "\"US\""), 401},
        {"Score over the game's maximum", "PUT", me,
         Record("\"42\"", "1000000000", "\"Ann\"", "\"US\""), 401},
        {"Score a string", "PUT", me, Record("\"42\"", "\"11\"", "\"Ann\"", "\"US\""), 401},
        {"Score negative", "PATCH", "/Leaderboard/44.json?" + As("44"),
         Record("\"44\"", "-1", "\"Cy\"", "\"US\""), 401},
        {"UserName 33 characters", "PUT", me,
         Record("\"42\"", "11", json(std::string(33, 'a')).dump(), "\"US\""), 401},
        {"UserName a number", "PUT", me, Record("\"42\"", "11", "7", "\"US\""), 401},
        {"CountryCode lower case", "PUT", me, Record("\"42\"", "11", "\"Ann\"", "\"us\""), 401},
        {"CountryCode three letters", "PUT", me, Record("\"42\"", "11", "\"Ann\"", "\"USA\""), 401},
        {"CountryCode missing", "PUT", me, R"J({"FbId":"42","Score":11,"UserName":"Ann"})J", 401},
        {"extra child", "PUT", me,
         R"J({"CountryCode":"US","FbId":"42","Score":11,"UserName":"Ann","Admin":true})J", 401},
        {"extra child by patch", "PATCH", me, R"J({"Admin":true})J", 401},
        {"a field alone by put", "PUT", "/Leaderboard/42/Score.json?" + As("42"), "5", 401},
        {"delete a field", "DELETE", "/Leaderboard/42/UserName.json?" + As("42"), "", 401},
        {"multi-path, one not mine", "PATCH", "/Leaderboard.json?" + As("42"),
         R"J({"42/Score":60,"43/Score":61})J", 401},
        {"the whole table", "PUT", "/Leaderboard.json?" + As("42"), "{}", 401},
        {"a push", "POST", "/Leaderboard.json?" + As("42"), RECORD, 401},
        {"Config by a player", "PUT", "/Config.json?" + As("42"), R"J({"version":1})J", 401},
        {"Config anonymously", "PATCH", "/Config.json", R"J({"version":1})J", 401},
        {"elsewhere", "PUT", "/Other.json?" + As("42"), "1", 401},
        {"read the root", "GET", "/.json", "", 401},
        {"read elsewhere", "GET", "/Other.json?" + As("42"), "", 401},
    };
    // One snapshot serves the whole loop, because none of these requests may change anything. It
    // is taken as the owner and covers the entire tree, not just the record under test.
    const json before = Get("/.json");
    for (const auto& c : cases) {
        Answer a = Call(*client, c.method, c.url, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        // A forged token is answered with a different message than a refusal by the rules, so that
        // row is left out of this comparison by looking at its URL. A new row with a bad token
        // would need "forged" in its URL too.
        if (c.status == 401 && c.url.find("forged") == std::string::npos) {
            EXPECT_EQ(a.body, ErrorText(msg::PERMISSION_DENIED)) << c.what;
        }
        // Compared after each request, so a partly applied multi-path write is noticed and pinned
        // on the row that caused it.
        EXPECT_EQ(Get("/.json"), before) << c.what << " changed the data";
    }

    // The order of the rows matters. The score of player 42 goes 50, 50, 60, 70, 80 and then
    // 999999999, and since a lower score is refused, moving a row up or down can break those after
    // it. Record 47 is created by one row and deleted by the next, and Config is written before it
    // is read.
    const std::vector<Case> allowed = {
        {"a higher score", "PUT", me, Record("\"42\"", "50", "\"Ann\"", "\"US\""), 200},
        {"the same score", "PUT", me, Record("\"42\"", "50", "\"Ann\"", "\"GB\""), 200},
        {"the score alone, merged", "PATCH", me, R"J({"Score":60})J", 200},
        {"through the table", "PATCH", "/Leaderboard.json?" + As("42"), R"J({"42/Score":70})J",
         200},
        {"the field's own path", "PUT", "/Leaderboard/42/Score.json?" + As("42"), "80", 200},
        {"the game's maximum", "PUT", me, Record("\"42\"", "999999999", "\"Ann\"", "\"US\""), 200},
        {"an empty name", "PUT", "/Leaderboard/45.json?" + As("45"),
         Record("\"45\"", "0", "\"\"", "\"US\""), 200},
        {"32 characters", "PUT", "/Leaderboard/46.json?" + As("46"),
         Record("\"46\"", "1", json(std::string(32, 'z')).dump(), "\"FR\""), 200},
        {"a token as access_token", "PUT",
         "/Leaderboard/47.json?access_token=" + server->IssueToken("47"),
         Record("\"47\"", "1", "\"Di\"", "\"US\""), 200},
        {"a player deletes their own record", "DELETE", "/Leaderboard/47.json?" + As("47"), "",
         200},
        {"Config by the owner", "PUT", "/Config.json?" + owner, R"J({"version":1})J", 200},
        {"anything by the owner", "PUT", "/Other.json?" + owner, R"J({"x":"y"})J", 200},
        {"Config read by anyone", "GET", "/Config.json", "", 200},
        {"the ranking read by anyone", "GET",
         "/Leaderboard.json?orderBy=%22Score%22&limitToLast=50", "", 200},
        {"a record by its key", "GET", "/Leaderboard/42.json", "", 200},
        {"the root by the owner", "GET", "/.json?" + owner, "", 200},
    };
    for (const auto& c : allowed) {
        Answer a = Call(*client, c.method, c.url, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    }
    // Checks the end state after both tables: 42 holds the last score put, 43 still has its
    // original 5 even though a refused patch tried 61, and the deleted 47 reads as null.
    EXPECT_EQ(Get("/Leaderboard/42/Score.json"), 999999999);
    EXPECT_EQ(Get("/Leaderboard/43/Score.json"), 5);
    EXPECT_EQ(Get("/Leaderboard/47.json"), json());
    // Anyone may read this record without a token, yet the request fails. A token that is present
    // but wrong is an error and is not downgraded to an anonymous read.
    EXPECT_EQ(Call(*client, "GET", "/Leaderboard/42.json?auth=42.forged").body,
              ErrorText(msg::BAD_AUTH));
    // The game no longer asks for its record by FbId
    EXPECT_EQ(Call(*client, "GET", "/Leaderboard.json?orderBy=%22FbId%22&equalTo=%2242%22").status,
              400);
}

// ---- The hosted cases against a real server, rules swapped through the endpoint ----

TEST_F(GameRulesServer, WorkedCasesAnswerAsTheHostedDatabase) {
    struct Case {
        const char* what;
        const char* rules;
        const char* data;
        const char* method;
        const char* path;
        const char* body;
        const char* as;  // uid, or "" for nobody
        int status;
    };
    // Rules, stored data and request are all part of the row, so the rows do not depend on each
    // other. In case 19 the new value is the number 5, and calling matches on it is an error,
    // which refuses the write just as a false would. Case 12 passes because the put of x is
    // validated at a with y still in place.
    const std::vector<Case> cases = {
        {"1", R"J({".read": true})J", "{}", "GET", "/x", "", "", 200},
        {"2 grant below", R"J({"a": {".read": false, "b": {".read": true}}})J",
         R"J({"a":{"b":1,"c":2}})J", "GET", "/a/b", "", "", 200},
        {"2 not a filter", R"J({"a": {".read": false, "b": {".read": true}}})J",
         R"J({"a":{"b":1,"c":2}})J", "GET", "/a", "", "", 401},
        {"3 grant above holds", R"J({".read": true, "a": {".read": false}})J", R"J({"a":{"b":1}})J",
         "GET", "/a", "", "", 200},
        {"4 read", "{}", "{}", "GET", "/", "", "", 401},
        {"4 write", "{}", "{}", "PUT", "/x", "1", "u1", 401},
        {"5", R"J({"users": {"$uid": {".write": "auth != null && auth.uid == $uid"}}})J", "{}",
         "PUT", "/users/u1", R"J({"a":1})J", "u1", 200},
        {"5 other", R"J({"users": {"$uid": {".write": "auth != null && auth.uid == $uid"}}})J",
         "{}", "PUT", "/users/u1", R"J({"a":1})J", "u2", 401},
        {"6", R"J({"a": {".write": true, ".validate": "newData.isNumber()"}})J", "{}", "PUT", "/a",
         "\"x\"", "", 401},
        {"7", R"J({"a": {".write": true, ".validate": "newData.isNumber()"}})J", R"J({"a":5})J",
         "DELETE", "/a", "", "", 200},
        {"11", R"J({"a": {".write": true, ".validate": "newData.hasChildren(['x','y'])"}})J",
         R"J({"a":{"x":1,"y":2}})J", "PATCH", "/a", R"J({"x":5})J", "", 200},
        {"12", R"J({"a": {".write": true, ".validate": "newData.hasChildren(['x','y'])"}})J",
         R"J({"a":{"x":1,"y":2}})J", "PUT", "/a/x", "5", "", 200},
        {"13", R"J({"a": {".write": true, ".validate": "newData.hasChildren(['x','y'])"}})J",
         R"J({"a":{"x":1,"y":2}})J", "DELETE", "/a/y", "", "", 401},
        {"13 put null",
         R"J({"a": {".write": true, ".validate": "newData.hasChildren(['x','y'])"}})J",
         R"J({"a":{"x":1,"y":2}})J", "PUT", "/a/y", "null", "", 401},
        {"18",
         R"J({"n": {".write": true, ".validate": "newData.isString() && newData.val().length <= 3"}})J",
         "{}", "PUT", "/n", "\"abcd\"", "", 401},
        {"19", R"J({"c": {".write": true, ".validate": "newData.val().matches(/^[A-Z][A-Z]$/)"}})J",
         "{}", "PUT", "/c", "5", "", 401},
        {"20",
         R"J({"L": {"$k": {".write": true, ".validate": "newData.child('Id').val() == $k"}}})J",
         "{}", "PUT", "/L/u1", R"J({"Id":"u2"})J", "", 401},
        {"21", R"J({"a": {".write": true}, "b": {".write": false}})J", "{}", "PATCH", "/",
         R"J({"a/x":1,"b/y":2})J", "", 401},
        {"22", R"J({"a": {"x": {".write": true}}})J", "{}", "PATCH", "/a", R"J({"x":1,"y":2})J", "",
         401},
        {"27",
         R"J({"list": {".write": true, "$id": {".validate": "newData.hasChildren(['t'])"}}})J",
         "{}", "POST", "/list", "5", "", 401},
        {"27 record",
         R"J({"list": {".write": true, "$id": {".validate": "newData.hasChildren(['t'])"}}})J",
         "{}", "POST", "/list", R"J({"t":1})J", "", 200},
        {"28", R"J({".read": "auth.uid !== 'x'"})J", "{}", "GET", "/", "", "", 200},
        {"29", R"J({".read": "root.child('users/' + auth.uid).exists()"})J", "{}", "GET", "/", "",
         "", 401},
        {"30", R"J({".read": "(auth.p.length > 1) || true"})J", "{}", "GET", "/", "", "", 401},
        {"31", R"J({".read": "root.parent().exists()"})J", "{}", "GET", "/", "", "", 401},
        {"33",
         R"J({"L": {".read": "query.orderByChild == 'Score' && query.limitToLast <= 50", ".indexOn": "Score"}})J",
         R"J({"L":{"a":{"Score":1}}})J", "GET", "/L?orderBy=%22Score%22&limitToLast=50", "", "",
         200},
        {"33 too many",
         R"J({"L": {".read": "query.orderByChild == 'Score' && query.limitToLast <= 50", ".indexOn": "Score"}})J",
         R"J({"L":{"a":{"Score":1}}})J", "GET", "/L?orderBy=%22Score%22&limitToLast=100", "", "",
         401},
        {"33 no query",
         R"J({"L": {".read": "query.orderByChild == 'Score' && query.limitToLast <= 50", ".indexOn": "Score"}})J",
         R"J({"L":{"a":{"Score":1}}})J", "GET", "/L", "", "", 401},
        {"39", R"J({"a": {".write": true, "b": {".write": false}}})J", "{}", "PUT", "/a/b", "1", "",
         200},
        {"priority read", R"J({"a": {".read": "data.exists()"}})J", R"J({"a":1})J", "GET",
         "/a/.priority", "", "", 200},
    };
    const std::string owner = std::string("?auth=") + SECRET;
    for (const auto& c : cases) {
        const std::string rules = std::string(R"J({"rules": )J") + c.rules + "}";
        // Rules go in before the data, and both are fatal checks: if the swap failed, the request
        // below would be judged by the rules of the previous row and its answer would mean
        // nothing.
        ASSERT_EQ(Call(*client, "PUT", "/.settings/rules.json" + owner, rules).status, 200)
            << c.what;
        // The owner is not bound by the rules just installed, so any starting tree can be set.
        // Putting the root replaces everything, which clears what the previous row left.
        ASSERT_EQ(Call(*client, "PUT", "/.json" + owner, c.data).status, 200) << c.what;
        const json before = Get("/.json");
        const std::string path = c.path;
        const size_t query = path.find('?');
        // The .json suffix belongs between path and query, so /L?orderBy=... becomes
        // /L.json?orderBy=... and the root / becomes /.json.
        std::string url = query == std::string::npos
                              ? path + ".json"
                              : path.substr(0, query) + ".json?" + path.substr(query + 1);
        // Joins with & when the row already has a query and with ? otherwise. Rows for nobody send
        // no auth parameter at all.
        if (*c.as) url += (url.find('?') == std::string::npos ? "?" : "&") + As(c.as);
        Answer a = Call(*client, c.method, url, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << c.method << " " << url << " " << a.body;
        // The tree is compared for refusals only, since an accepted write is meant to change it.
        if (c.status == 401) {
            EXPECT_EQ(Get("/.json"), before) << c.what << " changed the data";
        }
    }
}

// ---- The rules endpoint ----

TEST(RulesEndpoint, TheOwnerReadsAndReplacesTheRulesAndTheyAreKept) {
    // Shared by the four blocks below. Each server lives only within its own braces, so it is gone
    // before the next one starts on the same directory, and what the later blocks find there is
    // what was kept on disk.
    TempDir dir;
    dbserver::ServerOptions options;
    options.secret = SECRET;
    const std::string owner = std::string("?auth=") + SECRET;
    // Carries a comment and line breaks on purpose. Reading it back must give the same bytes,
    // which would fail if the server stored a parsed and rewritten form.
    const std::string open =
        "{\n  // everyone, for the test\n  \"rules\": {\".read\": true, \".write\": true}\n}\n";
    {
        auto server = StartServer(dir, "", options);  // no --rules: the game's built-in rules
        ASSERT_TRUE(server);
        httplib::Client client("127.0.0.1", server->Port());
        const std::string player = "?auth=" + server->IssueToken("42");
        Answer game = Call(client, "GET", "/.settings/rules.json" + owner);
        EXPECT_EQ(game.status, 200);
        EXPECT_EQ(game.body, GameRules()) << "the built-in rules are the file as shipped";
        // The starting point for the rows on /x.json: anonymous writes are refused under the
        // game's rules, so a later 200 can come only from new rules.
        EXPECT_EQ(Call(client, "PUT", "/x.json", "1").status, 401);

        struct Case {
            const char* what;
            const char* method;
            std::string url;
            std::string body;
            int status;
            std::string answer;  // empty: not checked
        };
        // The rows run in sequence against one server and build on each other. The expression with
        // invalid UTF-8 is accepted and so replaces the rules, which is why the game's are put
        // back right after it. The dry run answers ok but must store nothing; the 401 on /x.json
        // and the unchanged rules read afterwards prove that. The deeply nested body is refused at
        // column 66, long before its 200000 characters are used up.
        const std::vector<Case> cases = {
            {"player reads", "GET", "/.settings/rules.json" + player, "", 401,
             ErrorText(msg::PERMISSION_DENIED)},
            {"anonymous reads", "GET", "/.settings/rules.json", "", 401,
             ErrorText(msg::PERMISSION_DENIED)},
            {"player puts", "PUT", "/.settings/rules.json" + player, open, 401,
             ErrorText(msg::PERMISSION_DENIED)},
            {"bad token", "PUT", "/.settings/rules.json?auth=x.y", open, 401,
             ErrorText(msg::BAD_AUTH)},
            {"not rules", "PUT", "/.settings/rules.json" + owner,
             "{\"rules\": {\n\".read\": \"7\"}}", 400,
             ErrorText("2:11: .read: the rule's value is not a boolean")},
            {"not JSON", "PUT", "/.settings/rules.json" + owner, "{", 400, ""},
            {"over 256 KiB", "PUT", "/.settings/rules.json" + owner,
             std::string(300 * 1024, ' ') + open, 400,
             ErrorText("1:1: the rules are larger than 256 KiB")},
            {"nested without end", "PUT", "/.settings/rules.json" + owner,
             std::string(100000, '[') + std::string(100000, ']'), 400,
             ErrorText("1:66: the rules are nested too deeply")},
            {"an empty body", "PUT", "/.settings/rules.json" + owner, "", 400, ""},
            {"invalid UTF-8 in an expression", "PUT", "/.settings/rules.json" + owner,
             "{\"rules\": {\".read\": \"'\xff' == auth.uid\"}}", 200, ""},
            {"back to the game's", "PUT", "/.settings/rules.json" + owner, GameRules(), 200, ""},
            {"dry run", "PUT", "/.settings/rules.json" + owner + "&dryRun=true", open, 200,
             R"J({"status":"ok"})J"},
            {"still the game's", "PUT", "/x.json", "1", 401, ""},
            {"a delete", "DELETE", "/.settings/rules.json" + owner, "", 405, ""},
            {"a read the game's rules refuse", "GET", "/y.json", "", 401, ""},
            {"the rules before", "GET", "/.settings/rules.json" + owner, "", 200, GameRules()},
            {"replaced", "PUT", "/.settings/rules.json" + owner, open, 200, R"J({"status":"ok"})J"},
            // the same reads again, no data changed in between: answered by the new rules
            {"the same read, new rules", "GET", "/y.json", "", 200, "null"},
            {"read back as put", "GET", "/.settings/rules.json" + owner, "", 200, open},
            {"in force at once", "PUT", "/x.json", "1", 200, ""},
        };
        for (const auto& c : cases) {
            Answer a = Call(client, c.method, c.url, c.body);
            EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
            if (!c.answer.empty()) {
                EXPECT_EQ(a.body, c.answer) << c.what;
            }
        }
        // Looks at the file that the successful puts left behind. Masking with perms::all drops
        // the set-uid, set-gid and sticky bits, and the comparison then demands exactly read and
        // write for the owner, with nothing for group or others.
        auto mode = std::filesystem::status(dir.File("data/rules.json")).permissions();
        EXPECT_EQ(mode & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    {  // kept across a restart
        // Started with the same arguments as in the first block, which then gave the built-in
        // rules. Now the open rules must come back, so the kept file takes precedence over the
        // built-in text.
        auto server = StartServer(dir, "", options);
        ASSERT_TRUE(server);
        httplib::Client client("127.0.0.1", server->Port());
        EXPECT_EQ(Call(client, "GET", "/.settings/rules.json" + owner).body, open);
        EXPECT_EQ(Call(client, "PUT", "/y.json", "2").status, 200);
    }
    {  // --rules wins over the rules kept
        auto server = StartServer(dir, GameRules(), options);
        ASSERT_TRUE(server);
        httplib::Client client("127.0.0.1", server->Port());
        // Under the kept rules this anonymous put would be granted, as it was in the block above,
        // so the 401 shows which rules are in force.
        EXPECT_EQ(Call(client, "PUT", "/y.json", "3").status, 401);
    }
    {  // a kept file that no longer loads stops the start, never reads as open
        WriteFile(dir.File("data/rules.json"), R"J({"rules": {".read": "nope"}})J");
        // Starts the server directly rather than through StartServer, because the test needs the
        // returned failure and the error text.
        dbserver::ServerOptions o = options;
        o.host = "127.0.0.1";
        o.dataDir = dir.File("data");
        std::string error;
        EXPECT_FALSE(dbserver::Server::Start(o, error));
        // The message joins the file's name with the parser's own position: nope begins at column
        // 22 of the file. It is searched for instead of compared whole, as the temporary
        // directory's path may come before it.
        EXPECT_NE(error.find("rules.json:1:22: "), std::string::npos) << error;
    }
}

// The text built into Rules must equal the file byte for byte, so an edit to one without the other
// fails here. The second check parses the built-in text itself, as a server without other rules
// depends on it.
TEST(RulesBuiltIn, TheGameRulesLoadAndAreTheShippedFile) {
    EXPECT_EQ(std::string(dbserver::Rules::GameText()), GameRules());
    std::string why;
    EXPECT_TRUE(dbserver::Rules::Parse(dbserver::Rules::GameText(), why)) << why;
}

TEST(Tokens, SignedByTheKeyAndNamingAValidKeyOnly) {
    dbserver::Tokens tokens("key"), other("other key"), none("");
    std::string t = tokens.Issue("player-1");
    EXPECT_EQ(tokens.Verify(t), "player-1");
    EXPECT_EQ(other.Verify(t), std::nullopt);
    // Keeps everything from the first dot on and puts another name in front. Verification must
    // fail, so a signature cannot be moved from one player to another.
    EXPECT_EQ(tokens.Verify("player-2" + t.substr(t.find('.'))), std::nullopt);
    // Loses just the last character, which shows that a shortened signature is not accepted as a
    // partial match.
    EXPECT_EQ(tokens.Verify(t.substr(0, t.size() - 1)), std::nullopt);
    EXPECT_EQ(tokens.Verify(""), std::nullopt);
    // A uid ends up as a key in the database, so one with dots and a slash is not a valid key. The
    // refusal is an empty token and not an error, so callers have to check for it.
    EXPECT_EQ(tokens.Issue("../Config"), "");
    EXPECT_EQ(tokens.Issue(""), "");
    EXPECT_EQ(none.Issue("player-1"), "");
    EXPECT_EQ(none.Verify(t), std::nullopt);
}
