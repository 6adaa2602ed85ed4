#include <gtest/gtest.h>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tolvo::common::OrderedJson;
// nlohmann's own order-keeping type: what stored and printed formats were written with, so the
// reference every behaviour of ours is held against.
using Reference = nlohmann::ordered_json;

// The same text from both types, or the first place they part.
void expectSame(const OrderedJson& ours, const Reference& reference, const std::string& context) {
    ASSERT_EQ(ours.dump(), reference.dump()) << context;
}

// Every operation a caller or nlohmann itself does on an object, applied to both types with keys
// drawn from a small pool (so that keys repeat), on objects that grow past the size where ours
// starts its index and shrink below it again.
TEST(OrderedJson, DoesWhatNlohmannsOrderedMapDoesOperationForOperation) {
    std::mt19937 random(80);
    for (const int poolSize : {6, 40, 400}) {
        OrderedJson ours = OrderedJson::object();
        Reference reference = Reference::object();
        auto key = [&] { return "k" + std::to_string(random() % poolSize); };
        for (int step = 0; step < 6000; ++step) {
            const std::string k = key();
            const int value = static_cast<int>(random() % 1000);
            const std::string context = "pool " + std::to_string(poolSize) + " step " + std::to_string(step);
            switch (random() % 14) {
                case 0:
                case 1:
                case 2:
                    ours[k] = value;
                    reference[k] = value;
                    break;
                case 3:
                    ours[std::string_view(k)] = value;
                    reference[std::string_view(k)] = value;
                    break;
                case 4:
                    ASSERT_EQ(ours.emplace(k, value).second, reference.emplace(k, value).second) << context;
                    break;
                case 5:
                    ours.push_back(OrderedJson::object_t::value_type(k, value));
                    reference.push_back(Reference::object_t::value_type(k, value));
                    break;
                case 6:
                    ASSERT_EQ(ours.erase(k), reference.erase(k)) << context;
                    break;
                case 7:
                    if (!ours.empty()) {
                        const auto at = static_cast<std::ptrdiff_t>(random() % ours.size());
                        ours.erase(std::next(ours.begin(), at));
                        reference.erase(std::next(reference.begin(), at));
                    }
                    break;
                case 8:
                    if (ours.size() > 3) {
                        const auto from = static_cast<std::ptrdiff_t>(random() % (ours.size() - 3));
                        ours.erase(std::next(ours.begin(), from), std::next(ours.begin(), from + 3));
                        reference.erase(std::next(reference.begin(), from), std::next(reference.begin(), from + 3));
                    }
                    break;
                case 9: {
                    const auto found = ours.find(k);
                    const auto expected = reference.find(k);
                    ASSERT_EQ(found == ours.end(), expected == reference.end()) << context;
                    if (found != ours.end()) {
                        ASSERT_EQ(std::distance(ours.begin(), found), std::distance(reference.begin(), expected));
                        ASSERT_EQ(found.key(), k);
                        found.value() = value;  // a write through the iterator reaches the member
                        expected.value() = value;
                    }
                    ASSERT_EQ(ours.contains(k), reference.contains(k)) << context;
                    ASSERT_EQ(ours.count(k.c_str()), reference.count(k.c_str())) << context;
                    break;
                }
                case 10:
                    ASSERT_EQ(std::as_const(ours).value(k, OrderedJson("none")),
                              OrderedJson(std::as_const(reference).value(k, Reference("none"))))
                        << context;
                    if (reference.contains(k)) {
                        ASSERT_EQ(ours.at(k), reference.at(k)) << context;
                    } else {
                        EXPECT_THROW((void)ours.at(k), OrderedJson::out_of_range);
                    }
                    break;
                case 11: {
                    // A copy (here assigned over a wider object) finds the members the original had
                    // and keeps them when the original changes.
                    OrderedJson copy = OrderedJson::object();
                    for (int i = 0; i < 20; ++i) copy["old" + std::to_string(i)] = i;
                    copy = ours;
                    const Reference before = reference;
                    ours[k] = value + 1;
                    reference[k] = value + 1;
                    expectSame(copy, before, context);
                    for (const auto& [member, v] : before.items()) ASSERT_EQ(copy.at(member), v) << context;
                    ASSERT_FALSE(copy.contains("old0")) << context;
                    break;
                }
                case 12: {
                    Reference patch = {{k, value}, {key(), nullptr}};
                    ours.update(OrderedJson(patch));
                    reference.update(patch);
                    break;
                }
                default: {
                    // A round trip through text and through the sorted type keeps what each would.
                    const auto again = tolvo::common::parseJson<OrderedJson>(ours.dump());
                    ASSERT_EQ(again, ours) << context;
                    ASSERT_EQ(nlohmann::json(ours), nlohmann::json(reference)) << context;
                    ASSERT_EQ(OrderedJson(nlohmann::json(reference)).dump(),
                              Reference(nlohmann::json(reference)).dump());
                    break;
                }
            }
            expectSame(ours, reference, context);
            for (const auto& [member, v] : reference.items()) ASSERT_EQ(ours.at(member), v) << context << " " << member;
        }
    }
}

TEST(OrderedJson, TextThatRepeatsAKeyKeepsItWhereItFirstStoodWithTheLastValue) {
    const std::string wide = [] {
        std::string text = "{";
        for (int i = 0; i < 50; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        return text + "\"m3\":\"again\",\"m49\":[1],\"m0\":{\"a\":1,\"a\":2}}";
    }();
    const std::string cases[] = {
        R"({"a":1,"b":2,"a":3})",
        R"({"b":{"x":1},"a":1,"b":{"y":2}})",
        R"({"a":1,"a":2,"a":3,"a":4,"a":5,"a":6,"a":7,"a":8,"a":9,"a":10})",
        wide,
    };
    for (const auto& text : cases) {
        EXPECT_EQ(OrderedJson::parse(text).dump(), Reference::parse(text).dump()) << text;
        // a parse that discards members (the callback form) keeps the same places
        auto dropArrays = [](int, OrderedJson::parse_event_t event, OrderedJson&) {
            return event != OrderedJson::parse_event_t::array_start;
        };
        auto dropArraysToo = [](int, Reference::parse_event_t event, Reference&) {
            return event != Reference::parse_event_t::array_start;
        };
        EXPECT_EQ(OrderedJson::parse(text, dropArrays).dump(), Reference::parse(text, dropArraysToo).dump()) << text;
    }
    EXPECT_EQ(OrderedJson::parse(R"({"b":1,"a":2,"b":3})").dump(), R"({"b":3,"a":2})");
    // a literal that names a key twice keeps the first, as nlohmann's own type does
    const OrderedJson literal = {{"z", 1}, {"a", 2}, {"z", 3}};
    EXPECT_EQ(literal.dump(), R"({"z":1,"a":2})");
}

TEST(OrderedJson, ComparesMembersInTheirOrder) {
    const auto ab = OrderedJson::parse(R"({"a":1,"b":2})");
    const auto ba = OrderedJson::parse(R"({"b":2,"a":1})");
    EXPECT_NE(ab, ba);
    EXPECT_EQ(nlohmann::json(ab), nlohmann::json(ba));  // the sorted type sees one set of members
    const std::string texts[] = {R"({"a":1,"b":2})",      R"({"b":2,"a":1})", R"({"a":1})", R"({"a":1,"b":3})", "{}",
                                 R"({"a":1,"b":2,"c":0})"};
    for (const auto& left : texts) {
        for (const auto& right : texts) {
            const auto l = OrderedJson::parse(left), r = OrderedJson::parse(right);
            const auto refL = Reference::parse(left), refR = Reference::parse(right);
            EXPECT_EQ(l == r, refL == refR) << left << " " << right;
            EXPECT_EQ(l < r, refL < refR) << left << " " << right;
        }
    }
}

// A wide object: every member found after an erase near the front shifted the rest, after a copy,
// and after a round trip through text, in its order.
TEST(OrderedJson, AWideObjectFindsEveryMemberAfterEraseCopyAndRoundTrip) {
    OrderedJson wide = OrderedJson::object();
    for (int i = 0; i < 20000; ++i) wide["member " + std::to_string(i)] = i;
    wide.erase("member 3");
    wide.erase(std::next(wide.begin(), 100), std::next(wide.begin(), 110));
    wide["member 5"] = "changed";
    wide["late"] = true;
    const OrderedJson copy = tolvo::common::parseJson<OrderedJson>(OrderedJson(wide).dump());
    ASSERT_EQ(copy.size(), 20000u - 11u + 1u);
    int expected = 0;
    for (auto it = copy.begin(); it != copy.end() && it.key() != "late"; ++it, ++expected) {
        while (expected == 3 || (expected >= 101 && expected <= 110)) ++expected;
        ASSERT_EQ(it.key(), "member " + std::to_string(expected));
        ASSERT_EQ(copy.find(it.key()), it);
    }
    EXPECT_EQ(copy.at("member 5"), "changed");
    EXPECT_FALSE(copy.contains("member 3"));
    EXPECT_FALSE(copy.contains("member 105"));
    EXPECT_EQ(std::prev(copy.end()).key(), "late");
}

}  // namespace
