#pragma once

namespace vl {

// What an answer of the refresh route means for the stored session. The one
// rule for the renewal at start and the renewal after a 401 mid-session.
enum class RenewalVerdict {
    Renewed,     // 200: read the new access token from the answer
    SignOut,     // the server refused the refresh token (400, 401, 403, any other answer): sign in again
    KeepSession, // the server could not serve now (408, 425, 429, 5xx): nothing is removed; the call fails
};

// No answer at all and a timed-out renewal keep the session too (the caller
// decides that from the NetworkFailure it caught, before any status exists).
constexpr RenewalVerdict renewalVerdict(int status) {
    if (status == 200) return RenewalVerdict::Renewed;
    if (status == 408 || status == 425 || status == 429 || status >= 500) return RenewalVerdict::KeepSession;
    return RenewalVerdict::SignOut;
}

} // namespace vl
