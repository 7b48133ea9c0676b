// The Windows programs' pow: the C runtime's (msvcrt.dll). The linker would otherwise take
// MinGW's own, which works through the x87 unit's exp2 and log2 at several times the cost, and
// lcms2 calls pow some hundred thousand times for every colour transform it makes. The link
// option --wrap=pow (common/CMakeLists.txt) sends every call of the program and its libraries
// here.
extern "C" {

// The runtime's entry in the program's import table.
extern double (*__imp_pow)(double, double);

double __wrap_pow(double base, double exponent) {
    return __imp_pow(base, exponent);
}

}  // extern "C"
