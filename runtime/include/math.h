// The C runtime's <math.h> as the C++ library expects it in the platform compiler's ABI. That ABI
// makes long double the same type as double, so the runtime has no long double functions of its
// own and its header, written for the platform compiler, would give them as inline functions; the
// headers this build uses give only the double ones. Added here the same way: each long double
// function is its double one.
#pragma once

#include_next <math.h>

#if defined(__cplusplus) && defined(_MSC_VER)
#define GFX_LONG_DOUBLE_1(name) \
    inline long double name##l(long double x) { return name(static_cast<double>(x)); }
#define GFX_LONG_DOUBLE_2(name) \
    inline long double name##l(long double x, long double y) { \
        return name(static_cast<double>(x), static_cast<double>(y)); \
    }
extern "C++" {
GFX_LONG_DOUBLE_1(acos)
GFX_LONG_DOUBLE_1(asin)
GFX_LONG_DOUBLE_1(atan)
GFX_LONG_DOUBLE_2(atan2)
GFX_LONG_DOUBLE_1(ceil)
GFX_LONG_DOUBLE_1(cos)
GFX_LONG_DOUBLE_1(cosh)
GFX_LONG_DOUBLE_1(exp)
GFX_LONG_DOUBLE_1(fabs)
GFX_LONG_DOUBLE_1(floor)
GFX_LONG_DOUBLE_2(fmod)
GFX_LONG_DOUBLE_1(log)
GFX_LONG_DOUBLE_1(log10)
GFX_LONG_DOUBLE_2(pow)
GFX_LONG_DOUBLE_1(sin)
GFX_LONG_DOUBLE_1(sinh)
GFX_LONG_DOUBLE_1(sqrt)
GFX_LONG_DOUBLE_1(tan)
GFX_LONG_DOUBLE_1(tanh)
inline long double frexpl(long double x, int* e) { return frexp(static_cast<double>(x), e); }
inline long double ldexpl(long double x, int e) { return ldexp(static_cast<double>(x), e); }
inline long double modfl(long double x, long double* i) {
    double whole;
    const double fraction = modf(static_cast<double>(x), &whole);
    *i = whole;
    return fraction;
}
}
#undef GFX_LONG_DOUBLE_1
#undef GFX_LONG_DOUBLE_2
#endif
