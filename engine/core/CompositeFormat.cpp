/*
 * Fills placeholders such as {0,8:F2} in a text with formatted values. TryFormat scans the text
 * once and gives each value and its pattern to FormatValue, which sends numbers to formatInteger
 * or formatDouble. These mostly reduce the value to a Number; a letter with optional precision
 * then goes to standardText, any other pattern to customText. Digits must pass through roundNumber
 * before fixedText, scientificText or generalText lays them out, because those only copy digits
 * and add zeros. A failure travels up as an empty optional, and Format then returns the format
 * text unchanged.
 */
#include "engine/core/CompositeFormat.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace qelt {

namespace {

// Bounds that keep a hostile format from asking for gigabytes of digits or padding.
constexpr int kMaxPrecision = 999;
constexpr int kMaxWidth = 1000000;
constexpr std::size_t kMaxIndex = 1000000;
// Significant digits a custom format sees of a floating-point value.
constexpr int kCustomDigits = 15;
// Below this many digits the round-trip form of a floating-point value stays out of exponent notation.
constexpr int kGeneralDigits = 15;
constexpr std::string_view kPerMille = "\xE2\x80\xB0";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A decimal number as 0.digits x 10^scale: significant digits without trailing zeros (none for zero).
struct Number {
    // 1234.5 is held as digits "12345" with scale 4, and 0.05 as digits "5" with scale -1. Empty
    // digits mean zero, which several functions test for.
    std::string digits;
    int scale = 0;
    bool negative = false;
    // Floating-point values keep the sign of a zero; integers have no negative zero.
    bool floating = false;
};

Number fromInteger(std::int64_t value) {
    Number number;
    number.negative = value < 0;
    // The negation is done in unsigned arithmetic because the smallest 64-bit integer has no
    // positive counterpart in the signed type.
    std::uint64_t magnitude =
        number.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude == 0) return number;
    number.digits = fmt::format("{}", magnitude);
    // The scale must be taken before the trailing zeros go: 1200 becomes digits "12" with scale 4.
    number.scale = static_cast<int>(number.digits.size());
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
    return number;
}

// Reads the fixed or exponent text that fmt writes for a magnitude.
Number fromDecimalText(std::string_view text, bool negative) {
    Number number;
    number.negative = negative;
    number.floating = true;
    std::string digits;
    int pointAt = -1;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '.')
            pointAt = static_cast<int>(digits.size());
        else if (isDigit(text[i]))
            digits += text[i];
        else
            break;
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        exponent = std::stoi(std::string(text.substr(i + 1)));
    // Without a point, the number ends after its last digit.
    if (pointAt < 0) pointAt = static_cast<int>(digits.size());
    std::size_t lead = digits.find_first_not_of('0');
    // Zero returns here with its sign intact, so a negative value that was rounded to zero still
    // prints a minus.
    if (lead == std::string::npos) return number;
    // Leading zeros shift the scale down. For "0.05" the digits are "005", pointAt is 1 and lead
    // is 2, giving scale -1. For "1.5e+20" it is 1 - 0 + 20 = 21.
    number.scale = pointAt - static_cast<int>(lead) + exponent;
    number.digits = digits.substr(lead);
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
    return number;
}

// The shortest digits that read back as the same value.
Number shortestDigits(double value) {
    return fromDecimalText(fmt::format("{}", std::fabs(value)), std::signbit(value));
}

// Correctly rounded to `count` significant digits.
Number significantDigits(double value, int count) {
    // One digit stands before the point in exponent form, so the precision is count - 1, and count
    // must be at least 1.
    return fromDecimalText(fmt::format("{:.{}e}", std::fabs(value), count - 1), std::signbit(value));
}

// Correctly rounded to `count` digits after the point.
Number fractionalDigits(double value, int count) {
    return fromDecimalText(fmt::format("{:.{}f}", std::fabs(value), count), std::signbit(value));
}

// Keeps `pos` leading digits; halfUp rounds a 5 at the cut away from zero, otherwise the digits are
// already correctly rounded and only trailing zeros go.
void roundNumber(Number& number, int pos, bool halfUp) {
    std::string& d = number.digits;
    int i = 0;
    while (i < pos && i < static_cast<int>(d.size())) ++i;
    // The half-up step looks only at the first dropped digit. A negative pos leaves i at 0 and
    // never equals it, so a value far below the last kept place is cut to zero and not rounded up.
    if (halfUp && i == pos && i < static_cast<int>(d.size()) && d[static_cast<std::size_t>(i)] >= '5') {
        while (i > 0 && d[static_cast<std::size_t>(i - 1)] == '9') --i;
        // Trailing nines are dropped and the digit before them is raised: "1996" cut to 3 digits
        // becomes "2" with the scale unchanged, which is 2000.
        if (i > 0) {
            ++d[static_cast<std::size_t>(i - 1)];
        } else {
            // Every kept digit was a nine, or none was kept, so the carry makes a new leading
            // digit: "99" with scale 2 cut to one digit becomes "1" with scale 3, which is 100.
            ++number.scale;
            d[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && d[static_cast<std::size_t>(i - 1)] == '0') --i;
    }
    // Nothing is left, so the number is now zero and takes the canonical scale 0. An integer also
    // loses its sign here.
    if (i == 0) {
        if (!number.floating) number.negative = false;
        number.scale = 0;
    }
    d.resize(static_cast<std::size_t>(i));
}

void appendExponent(std::string& out, int exponent, char expChar, int minDigits, bool positiveSign) {
    out += expChar;
    if (exponent < 0) {
        out += '-';
        exponent = -exponent;
    } else if (positiveSign) {
        out += '+';
    }
    out += fmt::format("{:0{}}", exponent, minDigits);
}

// Integer part (grouped by three when asked), then `decimals` digits after the point.
std::string fixedText(const Number& number, int decimals, bool groups) {
    const std::string& d = number.digits;
    std::size_t cur = 0;
    std::string out;
    int digPos = number.scale;
    if (digPos > 0) {
        std::string integer;
        // Places beyond the stored digits are zeros, since trailing zeros were stripped: digits
        // "12" with scale 4 print as 1200.
        for (int k = 0; k < digPos; ++k) integer += cur < d.size() ? d[cur++] : '0';
        if (groups) {
            for (std::size_t k = 0; k < integer.size(); ++k) {
                // A comma goes in wherever the number of digits still to write is a multiple of
                // three.
                if (k > 0 && (integer.size() - k) % 3 == 0) out += ',';
                out += integer[k];
            }
        } else {
            out = std::move(integer);
        }
    } else {
        out = "0";
    }
    if (decimals > 0) {
        out += '.';
        // A negative scale means zeros directly after the point. They use up decimals too, so 0.05
        // with two decimals writes one zero and then the 5.
        if (digPos < 0) {
            int zeros = std::min(-digPos, decimals);
            out.append(static_cast<std::size_t>(zeros), '0');
            decimals -= zeros;
        }
        for (; decimals > 0; --decimals) out += cur < d.size() ? d[cur++] : '0';
    }
    return out;
}

std::string scientificText(const Number& number, int digits, char expChar) {
    const std::string& d = number.digits;
    std::string out(1, d.empty() ? '0' : d[0]);
    if (digits != 1) out += '.';
    // Here digits counts the one before the point as well: "123" with scale 4 and three digits
    // gives 1.23E+003.
    for (std::size_t k = 1; k < static_cast<std::size_t>(digits); ++k) out += k < d.size() ? d[k] : '0';
    // The scale counts from in front of the first digit, while the exponent refers to the place
    // after it, hence the minus one. Zero has no digits and gets exponent 0.
    appendExponent(out, d.empty() ? 0 : number.scale - 1, expChar, 3, true);
    return out;
}

std::string generalText(const Number& number, int maxDigits, char expChar) {
    const std::string& d = number.digits;
    std::size_t cur = 0;
    int digPos = number.scale;
    bool scientific = false;
    // Exponent form is used when the integer part needs more than maxDigits places or the value is
    // below 0.0001. So 0.0001 (scale -3) stays plain, and 0.00001 (scale -4) becomes 1E-05.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    std::string out;
    if (digPos > 0) {
        for (; digPos > 0; --digPos) out += cur < d.size() ? d[cur++] : '0';
    } else {
        out = "0";
    }
    if (cur < d.size() || digPos < 0) {
        out += '.';
        for (; digPos < 0; ++digPos) out += '0';
        out.append(d, cur);
    }
    if (scientific) appendExponent(out, number.scale - 1, expChar, 2, true);
    return out;
}

// A standard format is one letter and an optional precision.
struct Standard {
    char letter = 0;
    int precision = -1;
    bool valid = true;
};

std::optional<Standard> standardOf(std::string_view pattern) {
    // An empty pattern acts as G without a precision.
    if (pattern.empty()) return Standard{'G', -1, true};
    if (!isAsciiLetter(pattern[0])) return std::nullopt;
    Standard standard{pattern[0], -1, true};
    if (pattern.size() == 1) return standard;
    int precision = 0;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        // A letter followed by anything but digits is no standard format, so the caller treats the
        // whole pattern as a custom one.
        if (!isDigit(pattern[i])) return std::nullopt;
        // Growth stops once the bound is passed, so a long run of digits cannot overflow the int.
        // The result is then marked invalid, which makes the whole format fail and not fall back
        // to custom.
        if (precision <= kMaxPrecision) precision = precision * 10 + (pattern[i] - '0');
    }
    standard.precision = precision;
    standard.valid = precision <= kMaxPrecision;
    return standard;
}

// The letters shared by integers and floating-point values, over digits that are already prepared.
std::optional<std::string> standardText(Number number, char letter, int precision, bool halfUp) {
    // Integer callers pass exact digits and halfUp true. Floating-point callers have already
    // rounded to the wanted place, and rounding a second time could change the result, so they
    // pass false.
    switch (upper(letter)) {
        case 'C': {
            int decimals = precision < 0 ? 2 : precision;
            roundNumber(number, number.scale + decimals, halfUp);
            // The two bytes are the generic currency sign in UTF-8. Negative amounts are put in
            // parentheses instead of getting a minus.
            std::string text = "\xC2\xA4" + fixedText(number, decimals, true);
            return number.negative ? "(" + text + ")" : text;
        }
        case 'F':
        case 'N': {
            int decimals = precision < 0 ? 2 : precision;
            roundNumber(number, number.scale + decimals, halfUp);
            return (number.negative ? "-" : "") + fixedText(number, decimals, upper(letter) == 'N');
        }
        case 'E': {
            int digits = (precision < 0 ? 6 : precision) + 1;
            roundNumber(number, digits, halfUp);
            return (number.negative ? "-" : "") + scientificText(number, digits, letter == 'e' ? 'e' : 'E');
        }
        case 'G':
        case 'R': {
            int digits = precision < 1 ? static_cast<int>(number.digits.size()) : precision;
            // With a precision below the integer length the result turns to exponent form: 1235
            // with G3 is rounded to "124" and prints as 1.24E+03.
            roundNumber(number, digits, halfUp);
            return (number.negative ? "-" : "") +
                   generalText(number, digits, letter == 'g' || letter == 'r' ? 'e' : 'E');
        }
        case 'P': {
            int decimals = precision < 0 ? 2 : precision;
            // Raising the scale by two multiplies by 100 without touching the digits.
            number.scale += 2;
            roundNumber(number, number.scale + decimals, halfUp);
            std::string text = fixedText(number, decimals, true) + " %";
            return number.negative ? "-" + text : text;
        }
        default:
            return std::nullopt;
    }
}

// Index of the section for positive (0), negative (1) or zero (2) values; an empty section means the first.
std::size_t findSection(std::string_view format, int section) {
    if (section == 0) return 0;
    std::size_t src = 0;
    while (src < format.size()) {
        // Quoted and escaped characters are skipped, so a semicolon inside them does not separate
        // sections. In "0.0;(0.0);zero" section 1 starts at offset 4 and section 2 at offset 10.
        char ch = format[src++];
        switch (ch) {
            case '\'':
            case '"':
                while (src < format.size() && format[src++] != ch) {
                }
                break;
            case '\\':
                if (src < format.size()) ++src;
                break;
            case ';':
                if (--section != 0) break;
                // A section that is empty or absent falls back to offset 0.
                if (src < format.size() && format[src] != ';') return src;
                return 0;
            default:
                break;
        }
    }
    return 0;
}

bool perMilleAt(std::string_view format, std::size_t at) {
    return format.substr(at, kPerMille.size()) == kPerMille;
}

// The custom format: digit placeholders "0" and "#", the point, group separators and scaling
// commas, "%" and per mille, exponents, quoted and escaped literals and up to three sections.
std::string customText(Number number, std::string_view format) {
    const std::size_t len = format.size();
    std::size_t section = findSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);
    int digitCount, decimalPos, firstDigit, lastDigit, thousandPos, thousandCount, scaleAdjust;
    bool scientific, thousandSeps;
    // The first pass only measures the chosen section and writes nothing. It runs again only when
    // rounding turns the value into zero and the format has its own section for zero; the digits
    // are then empty, so the second round must leave the loop.
    while (true) {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = INT_MAX;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandCount = 0;
        thousandSeps = false;
        scaleAdjust = 0;
        std::size_t src = section;
        char ch;
        while (src < len && (ch = format[src++]) != ';') {
            switch (ch) {
                case '#':
                    ++digitCount;
                    break;
                case '0':
                    // firstDigit is the index of the first "0" placeholder, and lastDigit is one
                    // past the last. Between them zeros are forced.
                    if (firstDigit == INT_MAX) firstDigit = digitCount;
                    ++digitCount;
                    lastDigit = digitCount;
                    break;
                case '.':
                    if (decimalPos < 0) decimalPos = digitCount;
                    break;
                case ',':
                    if (digitCount > 0 && decimalPos < 0) {
                        if (thousandPos >= 0) {
                            // Commas in a row at the same place are counted together. A comma at a
                            // later place means that the earlier one stood between digits and asks
                            // for grouping.
                            if (thousandPos == digitCount) {
                                ++thousandCount;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                case '%':
                    scaleAdjust += 2;
                    break;
                case '\'':
                case '"':
                    while (src < len && format[src++] != ch) {
                    }
                    break;
                case '\\':
                    if (src < len) ++src;
                    break;
                case 'E':
                case 'e':
                    // An E counts as an exponent only if a zero follows, directly or after a sign;
                    // otherwise it is a literal.
                    if ((src < len && format[src] == '0') ||
                        (src + 1 < len && (format[src] == '+' || format[src] == '-') &&
                         format[src + 1] == '0')) {
                        while (++src < len && format[src] == '0') {
                        }
                        scientific = true;
                    }
                    break;
                default:
                    if (perMilleAt(format, src - 1)) {
                        scaleAdjust += 3;
                        // src already stands behind the first byte of the sign, so only the
                        // remaining bytes are skipped.
                        src += kPerMille.size() - 1;
                    }
                    break;
            }
        }
        if (decimalPos < 0) decimalPos = digitCount;
        if (thousandPos >= 0) {
            // Commas directly before the point each divide by 1000. With "0,," the count is 2 and
            // the scale drops by 6, so 12345678 prints as 12. A comma elsewhere among the integer
            // placeholders turns on grouping.
            if (thousandPos == decimalPos)
                scaleAdjust -= thousandCount * 3;
            else
                thousandSeps = true;
        }
        if (!number.digits.empty()) {
            number.scale += scaleAdjust;
            // Exponent form keeps as many digits as there are placeholders. Otherwise the integer
            // digits plus the decimals after the point are kept: 1234.5 with "#,##0.00" gives 4 +
            // 6 - 4 = 6.
            int pos = scientific ? digitCount : number.scale + digitCount - decimalPos;
            roundNumber(number, pos, true);
            if (number.digits.empty()) {
                // With "0.00;-0.00;none" the value 0.001 rounds to zero here and prints as none.
                std::size_t zeroSection = findSection(format, 2);
                if (zeroSection != section) {
                    section = zeroSection;
                    continue;
                }
            }
        } else {
            if (!number.floating) number.negative = false;
            number.scale = 0;
        }
        break;
    }

    // Both are changed from indexes into positions relative to the point. For "#,##0.00"
    // firstDigit becomes 1, forcing the ones digit, and lastDigit becomes -2, forcing two
    // decimals.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos, adjust;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        digPos = std::max(number.scale, decimalPos);
        // A positive adjust counts integer digits without a placeholder, a negative one
        // placeholders without a digit. 1234 with "0" gives 3, and 7 with "000" gives -2.
        adjust = number.scale - decimalPos;
    }

    // Digit positions (counted from the point leftwards) after which a group separator goes.
    std::vector<int> separatorAt;
    if (thousandSeps) {
        // Leading placeholders that have no digit do not count as digits to group, unless a "0"
        // forces them, which firstDigit covers on the next line.
        int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        int numDigits = std::max(firstDigit, totalDigits);
        for (int group = 3; numDigits > group; group += 3) separatorAt.push_back(group);
    }
    int separator = static_cast<int>(separatorAt.size()) - 1;

    const std::string& dig = number.digits;
    std::size_t cur = 0;
    std::string out;
    // Must run after a digit is written and before digPos is lowered. For 1234567 the separators
    // are 3 and 6, so commas follow the digits at positions 7 and 4.
    auto groupSeparator = [&] {
        if (thousandSeps && digPos > 1 && separator >= 0 &&
            digPos == separatorAt[static_cast<std::size_t>(separator)] + 1) {
            out += ',';
            --separator;
        }
    };
    // Only the first section gets an automatic minus; a separate negative section has to write its
    // own sign. Numbers with scale 0 are handled at the end instead.
    if (number.negative && section == 0 && number.scale != 0) out += '-';
    bool decimalWritten = false;
    std::size_t src = section;
    char ch;
    while (src < len && (ch = format[src++]) != ';') {
        // Surplus integer digits come out at the first placeholder or point, so literals in front
        // of it stay in front of the whole number.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            while (adjust > 0) {
                out += cur < dig.size() ? dig[cur++] : '0';
                groupSeparator();
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
            case '#':
            case '0': {
                char digit;
                if (adjust < 0) {
                    ++adjust;
                    // A placeholder without a digit prints a zero only at or below firstDigit: 7
                    // prints as 007 with "000" but as 7 with "##0".
                    digit = digPos <= firstDigit ? '0' : '\0';
                } else {
                    // Once the digits run out, zeros are added only up to the last "0"
                    // placeholder, so 1.5 prints as 1.50 with "0.00" but as 1.5 with "0.0#".
                    digit = cur < dig.size() ? dig[cur++] : digPos > lastDigit ? '0' : '\0';
                }
                if (digit != '\0') {
                    out += digit;
                    groupSeparator();
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;
                // The point is left out when no decimal would follow, so 5 with "0.##" prints as
                // 5.
                if (lastDigit < 0 || (decimalPos < digitCount && cur < dig.size())) {
                    out += '.';
                    decimalWritten = true;
                }
                break;
            case '%':
                out += '%';
                break;
            case ',':
                break;
            case '\'':
            case '"':
                while (src < len && format[src] != ch) out += format[src++];
                if (src < len) ++src;
                break;
            case '\\':
                if (src < len) out += format[src++];
                break;
            case 'E':
            case 'e': {
                if (!scientific) {
                    out += ch;
                    if (src < len) {
                        if (format[src] == '+' || format[src] == '-') out += format[src++];
                        while (src < len && format[src] == '0') out += format[src++];
                    }
                    break;
                }
                bool positiveSign = false;
                int zeros = 0;
                if (src < len && format[src] == '0') {
                    ++zeros;
                } else if (src + 1 < len && format[src] == '+' && format[src + 1] == '0') {
                    positiveSign = true;
                } else if (!(src + 1 < len && format[src] == '-' && format[src + 1] == '0')) {
                    out += ch;
                    break;
                }
                while (++src < len && format[src] == '0') ++zeros;
                // The digits before the point reduce the exponent: 12345 with "0.0E+0" has scale 5
                // and decimalPos 1, so it prints as 1.2E+4. Padding of the exponent stops at ten
                // digits.
                appendExponent(out, dig.empty() ? 0 : number.scale - decimalPos, ch, std::min(zeros, 10),
                               positiveSign);
                // Later exponent marks in the same section are copied as plain text.
                scientific = false;
                break;
            }
            default:
                out += ch;
                break;
        }
    }
    // The minus for scale 0 waits until the text is known, so that -0.4 with "#", which prints no
    // digits, gives an empty text and not a lone minus.
    if (number.negative && section == 0 && number.scale == 0 && !out.empty()) out.insert(0, "-");
    return out;
}

std::optional<std::string> formatInteger(std::int64_t value, std::string_view pattern) {
    std::optional<Standard> standard = standardOf(pattern);
    if (!standard) return customText(fromInteger(value), pattern);
    if (!standard->valid) return std::nullopt;
    const int precision = standard->precision;
    switch (upper(standard->letter)) {
        case 'D': {
            Number number = fromInteger(value);
            std::string digits = fmt::format(
                "{}", value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
            // Precision is a minimum digit count and leaves the sign out: -42 with D5 gives
            // -00042.
            if (static_cast<int>(digits.size()) < precision)
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return (number.negative ? "-" : "") + digits;
        }
        case 'X':
        case 'B': {
            // Negative values show their two's complement, as the hexadecimal of the bit pattern.
            const auto bits = static_cast<std::uint64_t>(value);
            std::string digits = upper(standard->letter) == 'B' ? fmt::format("{:b}", bits)
                                 : standard->letter == 'X'      ? fmt::format("{:X}", bits)
                                                                : fmt::format("{:x}", bits);
            if (static_cast<int>(digits.size()) < precision)
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return digits;
        }
        case 'G':
        case 'R':
            // Without a precision an integer is written in full and never takes exponent form.
            if (precision < 1) return fmt::format("{}", value);
            break;
        default:
            break;
    }
    return standardText(fromInteger(value), standard->letter, precision, true);
}

std::optional<std::string> formatDouble(double value, std::string_view pattern) {
    // Values that are not finite have no digits, so they get fixed words whatever the pattern is,
    // even an invalid one.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    std::optional<Standard> standard = standardOf(pattern);
    if (!standard) return customText(significantDigits(value, kCustomDigits), pattern);
    if (!standard->valid) return std::nullopt;
    const int precision = standard->precision;
    switch (upper(standard->letter)) {
        case 'D':
        case 'X':
        case 'B':
            // Scripts hand whole numbers over as floats too (7 / 1); only those have integer forms.
            if (std::trunc(value) == value && std::fabs(value) < 9.2e18)
                return formatInteger(static_cast<std::int64_t>(value), pattern);
            // Fractions and magnitudes from 9.2e18 on, where the cast could overflow, fail instead
            // of being truncated.
            return std::nullopt;
        case 'G':
        case 'R':
            if (precision < 1 || upper(standard->letter) == 'R') {
                Number number = shortestDigits(value);
                // A value whose shortest form needs 16 or 17 digits raises the limit, so that none
                // of them is lost.
                int maxDigits = std::max(static_cast<int>(number.digits.size()), kGeneralDigits);
                return standardText(std::move(number), standard->letter, maxDigits, false);
            }
            return standardText(significantDigits(value, precision), standard->letter, precision, false);
        case 'E': {
            int digits = (precision < 0 ? 6 : precision) + 1;
            return standardText(significantDigits(value, digits), standard->letter, precision, false);
        }
        case 'C':
        case 'F':
        case 'N': {
            int decimals = precision < 0 ? 2 : precision;
            return standardText(fractionalDigits(value, decimals), standard->letter, precision, false);
        }
        case 'P': {
            int decimals = precision < 0 ? 2 : precision;
            // Two extra decimals are kept because standardText shifts the value by two places:
            // 0.1234 with P1 is rounded to 0.123 and prints as 12.3 %.
            return standardText(fractionalDigits(value, decimals + 2), standard->letter, precision, false);
        }
        default:
            return std::nullopt;
    }
}

// Width in characters, not bytes, so that alignment lines up Chinese text as well.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::optional<std::string> CompositeFormat::FormatValue(const Value& value, std::string_view pattern) {
    switch (value.kind()) {
        case Value::Kind::Null:
            // Null is an empty text and not a failure, so the placeholder still takes up its
            // width. The pattern matters only for the two numeric kinds.
            return std::string();
        case Value::Kind::Bool:
            return std::string(value.asBool() ? "True" : "False");
        case Value::Kind::Integer:
            return formatInteger(value.asInteger(), pattern);
        case Value::Kind::Number:
            return formatDouble(value.asNumber(), pattern);
        case Value::Kind::Text:
            return value.asText();
        default:
            return value.toString();
    }
}

std::optional<std::string> CompositeFormat::TryFormat(std::string_view format, std::span<const Value> args) {
    std::string out;
    out.reserve(format.size());
    const std::size_t n = format.size();
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < n && format[i] == ' ') ++i;
    };
    while (i < n) {
        char c = format[i];
        // Outside a placeholder a closing brace must be doubled; a single one makes the whole text
        // fail.
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        // The index must follow the brace at once; spaces are accepted only after it and around
        // the width.
        if (i >= n || !isDigit(format[i])) return std::nullopt;
        std::size_t index = 0;
        while (i < n && isDigit(format[i])) {
            index = index * 10 + static_cast<std::size_t>(format[i] - '0');
            // Checked at each digit, so the index cannot overflow however many digits follow.
            if (index >= kMaxIndex) return std::nullopt;
            ++i;
        }
        skipSpaces();
        int width = 0;
        bool leftAlign = false;
        if (i < n && format[i] == ',') {
            ++i;
            skipSpaces();
            if (i < n && format[i] == '-') {
                leftAlign = true;
                ++i;
            }
            if (i >= n || !isDigit(format[i])) return std::nullopt;
            while (i < n && isDigit(format[i])) {
                width = width * 10 + (format[i] - '0');
                if (width >= kMaxWidth) return std::nullopt;
                ++i;
            }
            skipSpaces();
        }
        std::string_view pattern;
        if (i < n && format[i] == ':') {
            std::size_t start = ++i;
            while (i < n && format[i] != '}') {
                // The pattern runs to the first closing brace, so braces cannot be escaped inside
                // it and an opening one is an error.
                if (format[i] == '{') return std::nullopt;
                ++i;
            }
            pattern = format.substr(start, i - start);
        }
        if (i >= n || format[i] != '}') return std::nullopt;
        ++i;
        // The unused arguments are ignored, but an index past the end fails.
        if (index >= args.size()) return std::nullopt;
        std::optional<std::string> text = FormatValue(args[index], pattern);
        if (!text) return std::nullopt;
        std::size_t length = characterCount(*text);
        // Text longer than the width is kept whole. "{0,-6:F1}|" with 2.5 gives three characters,
        // then three spaces, then the bar.
        std::size_t pad =
            static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
        if (!leftAlign) out.append(pad, ' ');
        out += *text;
        if (leftAlign) out.append(pad, ' ');
    }
    return out;
}

std::string CompositeFormat::Format(std::string_view format, std::span<const Value> args) {
    std::optional<std::string> text = TryFormat(format, args);
    // On any failure the caller sees the raw format, with none of its placeholders filled in.
    return text ? std::move(*text) : std::string(format);
}

}  // namespace qelt
