/*
 * Checks that a Responder gives exactly one answer whatever becomes of it: answered twice, moved,
 * assigned over or dropped. The destructor is part of that rule, so several tests use an inner
 * scope to end the responder's life before they look at the recorded answers. A responder may also
 * have a second callback for ready-made JSON text, which takes the place of the value callback for
 * resolve_text alone.
 */
#include "desktop/invoke.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestova::desktop {
namespace {

struct Answered {
    bool ok;
    core::Json value;
};

// Keeps a reference to the vector, which must therefore outlive the responder, as even the
// destructor may add an answer.
Answer recorder(std::vector<Answered>& answers) {
    return [&answers](bool ok, core::Json value) { answers.push_back({ok, std::move(value)}); };
}

TEST(Responder, AnswersOnlyOnce) {
    std::vector<Answered> answers;
    {
        Responder responder(recorder(answers));
        responder.resolve(42);
        responder.reject("late");
        EXPECT_TRUE(responder.answered());
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].value, 42);
}

TEST(Responder, DroppedUnansweredRejectsOnce) {
    std::vector<Answered> answers;
    std::optional<Responder> moved_to;
    {
        Responder responder(recorder(answers));
        // The scope ends here with the moved-from responder, whose destructor must stay silent.
        moved_to.emplace(std::move(responder));
    }
    EXPECT_TRUE(answers.empty()) << "a moved-from responder answers nothing";
    moved_to.reset();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, "the command ended without an answer");
}

TEST(Responder, AssignmentOverAnUnansweredResponderRejectsIt) {
    std::vector<Answered> first, second;
    Responder responder(recorder(first));
    // The old target is lost by this assignment, so it is rejected at once and not left waiting.
    responder = Responder(recorder(second));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].ok);
    responder.resolve(nullptr);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].ok);
}

TEST(Responder, TextGoesToTheTextAnswerOnceAndNothingElseIsSent) {
    std::vector<Answered> values;
    std::vector<std::string> texts;
    {
        Responder responder(recorder(values), [&](bool ok, std::string text) {
            EXPECT_TRUE(ok);
            texts.push_back(std::move(text));
        });
        // Uses up the single answer; the two calls after it and the destructor must add nothing.
        responder.resolve_text(R"([{"a":1.0}])");
        responder.resolve(1);
        responder.reject("late");
    }
    EXPECT_EQ(texts, std::vector<std::string>{R"([{"a":1.0}])"});
    EXPECT_TRUE(values.empty());
}

TEST(Responder, WithoutATextAnswerTheTextIsReadBack) {
    std::vector<Answered> values;
    Responder(recorder(values)).resolve_text(R"({"b":[1,null]})");
    // Text that does not parse becomes a rejection, so the caller still gets its answer.
    Responder(recorder(values)).resolve_text("{not json");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].ok);
    EXPECT_EQ(values[0].value, core::Json::parse(R"({"b":[1,null]})"));
    EXPECT_FALSE(values[1].ok);
}

TEST(Responder, ValuesAndRejectionsStillGoToTheValueAnswer) {
    std::vector<Answered> values;
    int texts = 0;
    {
        Responder rejected(recorder(values), [&](bool, std::string) { ++texts; });
        rejected.reject("no");
        // Never answered, so its destructor rejects it at the end of the scope, after the explicit
        // "no".
        Responder dropped(recorder(values), [&](bool, std::string) { ++texts; });
    }
    EXPECT_EQ(texts, 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].value, "no");
    EXPECT_EQ(values[1].value, "the command ended without an answer");
}

}  // namespace
}  // namespace kestova::desktop
