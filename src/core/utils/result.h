#pragma once

#include "core/utils/app_error.h"

#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumora {

// Outcome of every fallible operation: exactly one of a value or an AppError.
template <typename T>
class Result {
public:
    // Only for containers and waiting helpers that need a placeholder; reads as a failure.
    Result() : _value(std::in_place_index<1>, AppError{QStringLiteral("UNSET"), QStringLiteral("no result"), {}}) {}
    static Result success(T data) { return Result(std::in_place_index<0>, std::move(data)); }
    static Result failure(AppError error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool isSuccess() const { return _value.index() == 0; }
    bool isFailure() const { return _value.index() == 1; }

    const T& data() const& { return std::get<0>(_value); }
    T&& data() && { return std::get<0>(std::move(_value)); }
    const AppError& error() const { return std::get<1>(_value); }

    template <typename OnSuccess, typename OnFailure>
    auto when(OnSuccess&& onSuccess, OnFailure&& onFailure) const
    {
        return isSuccess() ? std::invoke(onSuccess, data()) : std::invoke(onFailure, error());
    }

    template <typename Transform>
    auto map(Transform&& transform) const -> Result<std::invoke_result_t<Transform, const T&>>
    {
        using U = std::invoke_result_t<Transform, const T&>;
        if (isSuccess())
            return Result<U>::success(std::invoke(transform, data()));
        return Result<U>::failure(error());
    }

    bool operator==(const Result&) const = default;

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V&& v) : _value(index, std::forward<V>(v)) {}

    std::variant<T, AppError> _value;
};

// Operations without a value succeed with an empty Unit.
struct Unit {
    bool operator==(const Unit&) const = default;
};

template <>
class Result<void> : public Result<Unit> {
public:
    Result() = default;
    Result(Result<Unit> r) : Result<Unit>(std::move(r)) {}
    static Result success() { return Result<Unit>::success(Unit{}); }
    static Result failure(AppError error) { return Result<Unit>::failure(std::move(error)); }
};

template <typename T>
Result<T> Success(T data) { return Result<T>::success(std::move(data)); }
inline Result<void> Success() { return Result<void>::success(); }

// Converts to any Result<T>, so `return Failure(error);` works in every function.
struct Failure {
    AppError error;
    template <typename T>
    operator Result<T>() const { return Result<T>::failure(error); }
};

} // namespace lumora
