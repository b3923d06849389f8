#pragma once
// Whether this build runs under AddressSanitizer, which reserves terabytes of
// shadow memory at start-up and pads and quarantines every allocation: tests
// of address-space limits or of how much memory a run holds can't be made
// there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
