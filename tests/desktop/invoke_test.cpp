#include "desktop/invoke.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestova::desktop {
namespace {

struct Answered {
    bool ok;
    core::Json value;
};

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
    responder = Responder(recorder(second));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].ok);
    responder.resolve(nullptr);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].ok);
}

}  // namespace
}  // namespace kestova::desktop
