/*
 * Turns a reference name into its code point by hashing it and walking the one constant string the
 * hash selects. The name is lower-cased into a local buffer, which gives both the bucket number
 * and the text to compare; whether a letter was changed decides between capital and small form.
 * The walk hops from entry to entry by the length digit, so the strings need no separators.
 * Changing the hash, the bucket count or the lower-casing means regrouping the stored strings to
 * match.
 */
#include "xml/entity_table.h"

namespace xml::EntityTable {
namespace {

// Entries within a bucket are in case-sensitive order of the original names, which puts the
// capital form of a pair before the small one.
constexpr const char16_t* kBuckets[kBucketCount] = {
    u"60216oslash60217ugrave60248oslash60249ugrave",                        // 0
    u"50937omega60221yacute58968lceil50969omega60253yacute",                // 1
    u"50916delta50206icirc50948delta50238icirc68472weierp",                 // 2
    u"40185sup1",                                                           // 3
    u"68970lfloor40178sup2",                                                // 4
    u"50922kappa60164curren50954kappa58212mdash40179sup3",                  // 5
    u"59830diams58211ndash",                                                // 6
    u"68855otimes58969rceil",                                               // 7
    u"50338oelig50212ocirc50244ocirc50339oelig58482trade",                  // 8
    u"50197aring50931sigma50229aring50963sigma",                            // 9
    u"50180acute68971rfloor50732tilde",                                     // 10
    u"68249lsaquo",                                                         // 11
    u"58734infin68201thinsp",                                               // 12
    u"50161iexcl",                                                          // 13
    u"50920theta50219ucirc50952theta50251ucirc",                            // 14
    u"58254oline",                                                          // 15
    u"58260frasl68727lowast",                                               // 16
    u"59827clubs60191iquest68250rsaquo",                                    // 17
    u"58629crarr50181micro",                                                // 18
    u"58222bdquo",                                                          // 19
    u"",                                                                    // 20
    u"58243prime60177plusmn58242prime",                                     // 21
    u"40914beta40946beta",                                                  // 22
    u"",                                                                    // 23
    u"",                                                                    // 24
    u"",                                                                    // 25
    u"50171laquo50215times",                                                // 26
    u"40710circ",                                                           // 27
    u"49001lang",                                                           // 28
    u"58220ldquo40175macr",                                                 // 29
    u"40182para50163pound48476real",                                        // 30
    u"",                                                                    // 31
    u"58713notin50187raquo",                                                // 32
    u"48773cong50223szlig50978upsih",                                       // 33
    u"58776asymp58801equiv49002rang58218sbquo",                             // 34
    u"50222thorn48659darr48595darr40402fnof58221rdquo50254thorn",           // 35
    u"40162cent58722minus",                                                 // 36
    u"58707exist40170ordf",                                                 // 37
    u"",                                                                    // 38
    u"40921iota58709empty48660harr48596harr40953iota",                      // 39
    u"",                                                                    // 40
    u"40196auml40228auml48226bull40167sect48838sube",                       // 41
    u"",                                                                    // 42
    u"48656larr48592larr58853oplus",                                        // 43
    u"30176deg58216lsquo40186ordm",                                         // 44
    u"40203euml40039apos40235euml48712isin40160nbsp",                       // 45
    u"40918zeta40950zeta",                                                  // 46
    u"38743and48195emsp48719prod",                                          // 47
    u"30935chi38745cap30967chi48194ensp",                                   // 48
    u"40207iuml40239iuml48706part48869perp48658rarr48594rarr",              // 49
    u"38736ang48836nsub58217rsquo",                                         // 50
    u"",                                                                    // 51
    u"48901sdot48657uarr48593uarr",                                         // 52
    u"40169copy48364euro",                                                  // 53
    u"30919eta30951eta",                                                    // 54
    u"40214ouml40246ouml48839supe",                                         // 55
    u"",                                                                    // 56
    u"",                                                                    // 57
    u"30038amp30174reg",                                                    // 58
    u"48733prop",                                                           // 59
    u"",                                                                    // 60
    u"30208eth30934phi40220uuml30240eth30966phi40252uuml",                  // 61
    u"",                                                                    // 62
    u"",                                                                    // 63
    u"",                                                                    // 64
    u"40376yuml40255yuml",                                                  // 65
    u"",                                                                    // 66
    u"40034quot48204zwnj",                                                  // 67
    u"38746cup68756there4",                                                 // 68
    u"30929rho30961rho38764sim",                                            // 69
    u"30932tau38834sub30964tau",                                            // 70
    u"38747int38206lrm38207rlm",                                            // 71
    u"30936psi30968psi30165yen",                                            // 72
    u"",                                                                    // 73
    u"28805ge30168uml",                                                     // 74
    u"30982piv",                                                            // 75
    u"",                                                                    // 76
    u"30172not",                                                            // 77
    u"",                                                                    // 78
    u"28804le",                                                             // 79
    u"30173shy",                                                            // 80
    u"39674loz28800ne38721sum",                                             // 81
    u"",                                                                    // 82
    u"",                                                                    // 83
    u"38835sup",                                                            // 84
    u"28715ni",                                                             // 85
    u"",                                                                    // 86
    u"20928pi20960pi38205zwj",                                              // 87
    u"",                                                                    // 88
    u"60923lambda20062gt60955lambda",                                       // 89
    u"",                                                                    // 90
    u"",                                                                    // 91
    u"60199ccedil60231ccedil",                                              // 92
    u"",                                                                    // 93
    u"20060lt",                                                             // 94
    u"20926xi28744or20958xi",                                               // 95
    u"20924mu20956mu",                                                      // 96
    u"20925nu20957nu",                                                      // 97
    u"68225dagger68224dagger",                                              // 98
    u"80977thetasym",                                                       // 99
    u"",                                                                    // 100
    u"",                                                                    // 101
    u"",                                                                    // 102
    u"78501alefsym",                                                        // 103
    u"",                                                                    // 104
    u"",                                                                    // 105
    u"",                                                                    // 106
    u"60193aacute60195atilde60225aacute60227atilde",                        // 107
    u"",                                                                    // 108
    u"70927omicron60247divide70959omicron",                                 // 109
    u"60192agrave60224agrave",                                              // 110
    u"60201eacute60233eacute60962sigmaf",                                   // 111
    u"70917epsilon70949epsilon",                                            // 112
    u"",                                                                    // 113
    u"60200egrave60232egrave",                                              // 114
    u"60205iacute60237iacute",                                              // 115
    u"",                                                                    // 116
    u"",                                                                    // 117
    u"60204igrave68230hellip60236igrave",                                   // 118
    u"60166brvbar",                                                         // 119
    u"60209ntilde68704forall58711nabla60241ntilde69824spades",              // 120
    u"60211oacute60213otilde60189frac1260183middot60243oacute60245otilde",  // 121
    u"",                                                                    // 122
    u"50184cedil60188frac14",                                               // 123
    u"50198aelig50194acirc60210ograve50226acirc50230aelig60242ograve",      // 124
    u"50915gamma60190frac3450947gamma58465image58730radic",                 // 125
    u"60352scaron60353scaron",                                              // 126
    u"60218uacute69829hearts60250uacute",                                   // 127
    u"50913alpha50202ecirc70933upsilon50945alpha50234ecirc70965upsilon",    // 128
    u"68240permil",                                                         // 129
};

// Folds only A to Z, by the fixed distance of 32: 'E' (69) becomes 'e' (101). Units outside that
// range, accented letters included, come back unchanged, so they never count as capitals in
// lookup(). The result does not depend on the locale.
char16_t lowerAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

}  // namespace

// The view covers a string literal, so it stays valid for the whole run and the caller owns
// nothing.
std::u16string_view bucket(int index) {
    // An index outside 0 to 129 gives the same empty view as an unused bucket. A loop over the
    // buckets must therefore be bounded by kBucketCount and not by the first empty string: bucket
    // 20 is empty, bucket 21 is not.
    if (index < 0 || index >= kBucketCount) return {};
    return kBuckets[index];
}

// For "lt" the units 108 and 116 add up to 224, which is 94 mod 130. Bucket 94 holds "20060lt":
// its first digit equals the name's length, the text after the fifth unit matches, and the digits
// 0060 give 60.
std::int32_t lookup(std::u16string_view name) {
    // Nine is the largest length one decimal digit can store, so a longer name cannot have an
    // entry. Storing one would take both a wider length field and a larger buffer.
    constexpr std::size_t kLongestName = 9;
    // This test must precede the loop below, which writes one unit of the buffer for each unit of
    // the name and has no other bound. An empty name ends here with the same 0 as an unknown one.
    if (name.empty() || name.size() > kLongestName) return 0;
    char16_t lower[kLongestName];
    // Nine units of at most 65535 each add up to 589815, so the sum cannot overflow.
    unsigned sum = 0;
    bool hasCapital = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        lower[i] = lowerAscii(name[i]);
        // A single changed unit anywhere sets the flag, so "Eacute", "eACUTE" and "EACUTE" all ask
        // for the capital form.
        hasCapital = hasCapital || lower[i] != name[i];
        // The lower-cased unit is added, not the original, so that "AMP" and "amp" both give 318
        // and land in bucket 58.
        sum += lower[i];
    }
    // The buffer has no terminating zero, so the length must be passed along.
    const std::u16string_view wanted(lower, name.size());
    // A sum ignores the order of letters, and different names can reach the same bucket: "eacute"
    // and "sigmaf" both add up to 631 and share bucket 111. The text comparison below is what
    // settles a match.
    const std::u16string_view entries = kBuckets[sum % kBucketCount];
    std::int32_t found = 0;
    // Each pass starts with at on the length digit of an entry. An unused bucket has size 0, so
    // the loop is skipped and the result stays 0.
    for (std::size_t at = 0; at < entries.size();) {
        const std::size_t length = entries[at] - u'0';
        // The name starts five units into the entry, after one length digit and four code point
        // digits. Comparing lengths first spares the text comparison for entries that cannot
        // match.
        if (length == wanted.size() && entries.substr(at + 5, length) == wanted) {
            std::int32_t codePoint = 0;
            // Builds the number from the left: the digits 0201 of "60201eacute" give 0, 2, 20,
            // 201. Four digits limit a stored code point to 9999.
            for (std::size_t digit = 1; digit <= 4; ++digit) {
                codePoint = codePoint * 10 + (entries[at + digit] - u'0');
            }
            // The capital form comes first; an all-lower-case reference takes the last match.
            if (hasCapital) return codePoint;
            // The walk goes on because a small form may still follow: "eacute" first finds 201,
            // then 233 replaces it. A name stored once keeps its single match.
            found = codePoint;
        }
        // Only the length tells where the next entry begins, since names may end in digits: in
        // bucket 125, "60190frac34" starts at 10 and takes 11 units, so the next entry starts at
        // 21. A wrong length digit would misplace the entries after it.
        at += 5 + length;
    }
    // Zero doubles as the answer for an unknown name, so no entry may store 0000. A match for a
    // name with a capital has already returned inside the loop.
    return found;
}

}  // namespace xml::EntityTable
