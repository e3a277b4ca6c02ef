/*
 * Holds either a success or an error in one object, and callers test it before taking either side
 * out. A function returns its plain value or fail(...), and both convert implicitly to the result
 * type.
 */
#pragma once
// A value or an error value. The project reports failures as values, never
// as exceptions, so every fallible operation returns one of these.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovel_mira {

// The wrapper keeps an error distinct from a success even when both have the same type.
template <class E>
struct Failure {
    E error;
};

// Decaying the type makes the Failure own its error: an lvalue is copied in, an rvalue moved.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T success) : state_(std::in_place_index<0>, std::move(success)) {}
    Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    // Yields a reference into this object, so move from it before the Result is gone; ok() stays
    // true afterwards.
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }

    E& error() & {
        assert(!ok());
        return std::get<1>(state_);
    }
    const E& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    // Built and read by index, not by type, since T and E may be the same.
    std::variant<T, E> state_;
};

// Success carries nothing.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Failure<E> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const E& error() const {
        assert(failed_);
        return error_;
    }

private:
    // Exists on success too, so E must be default-constructible here.
    E error_{};
    bool failed_ = false;
};

}  // namespace tovel_mira
