/*
 * Exercises KESTOVA_TRY, which yields the value of a successful Result or returns its error from
 * the enclosing function. Steps records the steps that ran and fails the one named in `failing`,
 * so the first test can compare both the trace and the outcome of a chain. The second test counts
 * evaluations and passes a move-only value through the macro.
 */
#include "core/try.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_error.hpp"

namespace kestova::core {
namespace {

// Each step appends its name to the trace when it runs, so a test sees where a chain stopped.
struct Steps {
    std::vector<std::string> trace;
    std::string failing;  // the step that fails; none when empty

    Result<int> number(const std::string& name, int value) {
        // Recorded before the failure check, so a failing step is itself the last entry of the
        // trace.
        trace.push_back(name);
        if (name == failing) return fail(AppError::database(name + " failed"));
        return value;
    }
    Result<void> action(const std::string& name) {
        trace.push_back(name);
        // Fails with another kind than the other steps, which shows that the chain passes the
        // error on with its kind.
        if (name == failing) return fail(AppError::http(name + " failed"));
        return {};
    }
    Result<std::unique_ptr<int>> owned(const std::string& name, int value) {
        trace.push_back(name);
        if (name == failing) return fail(AppError::database(name + " failed"));
        return std::make_unique<int>(value);
    }

    // A chain of every kind of step, its result of another type than any step's.
    Result<std::string> chain() {
        // With no failure, 2 and 5 reach the last step as 2 * 5, so the chain returns "10".
        const int first = KESTOVA_TRY(number("first", 2));
        KESTOVA_TRY(action("act"));
        const std::unique_ptr<int> box = KESTOVA_TRY(owned("box", 5));
        const int last = KESTOVA_TRY(number("last", first * *box));
        return std::to_string(last);
    }
};

TEST(Try, GivesTheValueOrReturnsTheFirstErrorAtOnce) {
    const struct {
        const char* failing;
        std::vector<std::string> trace;
        Result<std::string> result;
    } cases[] = {
        {"", {"first", "act", "box", "last"}, std::string("10")},
        {"first", {"first"}, fail(AppError::database("first failed"))},
        {"act", {"first", "act"}, fail(AppError::http("act failed"))},
        {"box", {"first", "act", "box"}, fail(AppError::database("box failed"))},
        {"last", {"first", "act", "box", "last"}, fail(AppError::database("last failed"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Steps steps{{}, c.failing};
        const auto result = steps.chain();
        EXPECT_EQ(steps.trace, c.trace);
        // Must stop on a mismatch: the branches below read the value or the error of c.result
        // according to the state of `result`.
        ASSERT_EQ(result.has_value(), c.result.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.result);
        } else {
            EXPECT_EQ(result.error().kind(), c.result.error().kind());
            EXPECT_EQ(result.error().message(), c.result.error().message());
        }
    }
}

TEST(Try, EvaluatesItsExpressionOnceAndMovesTheValueOut) {
    int calls = 0;
    const auto make = [&]() -> Result<std::unique_ptr<std::string>> {
        ++calls;
        return std::make_unique<std::string>("kept");
    };
    const auto use = [&]() -> Result<std::size_t> {
        const std::unique_ptr<std::string> text = KESTOVA_TRY(make());
        return text->size();
    };
    EXPECT_EQ(use().value(), 4u);
    // An argument expanded twice by the macro would give 2 here.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestova::core
