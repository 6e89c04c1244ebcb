#pragma once
// KESTOVA_TRY(expression): the early return of an error, written once. The expression gives a
// std::expected; on an error the enclosing function returns that error (moved, as
// std::unexpected), else the macro is the value (moved out), or nothing for expected<void>.
//
//     auto statement = KESTOVA_TRY(connection.prepare(sql));
//     KESTOVA_TRY(statement.bind_all(values));
//
// The enclosing function must return a std::expected whose error type the error converts to.
// The expression is evaluated once. It must not give a reference to an expected the caller
// keeps: its value would be moved out from under it.
//
// A GNU statement expression (g++ and clang); `__extension__` keeps -Wpedantic quiet about it.

#include <expected>
#include <type_traits>
#include <utility>

namespace kestova::core::detail {

template <class Expected>
inline constexpr bool try_operand_is_temporary = !std::is_lvalue_reference_v<Expected>;

}  // namespace kestova::core::detail

#define KESTOVA_TRY(...)                                                                              \
    __extension__({                                                                                   \
        auto&& kestova_try_result_ = (__VA_ARGS__);                                                   \
        static_assert(::kestova::core::detail::try_operand_is_temporary<decltype((__VA_ARGS__))>,     \
                      "KESTOVA_TRY takes a result by value, not a result the caller keeps");          \
        if (!kestova_try_result_) return ::std::unexpected(::std::move(kestova_try_result_).error()); \
        *::std::move(kestova_try_result_);                                                            \
    })
