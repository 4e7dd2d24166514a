// Throughput and peak heap of MarkupDoc::loadText on a generated 50 MB document, beside
// pugixml's load_buffer and libexpat on the same document in UTF-8.
//
// Usage: xml_markup_bench [--megabytes=N] [--runs=N] [megabytes [runs]]
// Google Benchmark's --benchmark_* flags are accepted and ignored, so the program runs under
// the same command lines as the other benchmarks. Run it with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 to give every parser's large blocks huge pages.
// Peak heap is what each parser allocates during one load of a fresh document, its input
// excluded (MarkupDoc's input is the UTF-16 text, the others' the UTF-8 bytes); it is also
// shown with the input added. Throughput is MB of UTF-8 source per second, best and median
// of the runs.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "xml/markup_doc.h"

namespace {

// Heap accounting shared by operator new (MarkupDoc), pugixml's and expat's allocators.
std::size_t liveBytes = 0;
// High-water mark of liveBytes. measureOnce lowers it to the current level before a load, so it
// then shows the peak of that load alone.
std::size_t peakBytes = 0;
// Each block carries its size in front, padded so the caller's part stays aligned.
constexpr std::size_t kHeader = sizeof(std::max_align_t);

// Out of line: inlined into a container's deallocation, the header arithmetic looks to the
// compiler like an access before the container's array.
[[gnu::noinline]] void* countedMalloc(std::size_t size) {
    // The header is allocated on top of the request but left out of the counts, so the figures
    // show what the parser asked for, without this bookkeeping.
    auto* block = static_cast<std::size_t*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    *block = size;
    liveBytes += size;
    peakBytes = std::max(peakBytes, liveBytes);
    return reinterpret_cast<char*>(block) + kHeader;
}

// Accepts only pointers from countedMalloc or countedRealloc: it steps back kHeader bytes to find
// the stored size and the address malloc gave. Any other pointer would make it read and free the
// wrong memory.
[[gnu::noinline]] void countedFree(void* pointer) {
    if (pointer == nullptr) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - kHeader);
    liveBytes -= *block;
    std::free(block);
}

void* countedRealloc(void* pointer, std::size_t size) {
    if (pointer == nullptr) return countedMalloc(size);
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - kHeader);
    // The old size has to be read before realloc, which may release the block. If realloc fails,
    // the old block stays valid and still counted, because the totals are changed only after
    // success.
    const std::size_t old = *block;
    auto* grown = static_cast<std::size_t*>(std::realloc(block, size + kHeader));
    if (grown == nullptr) return nullptr;
    *grown = size;
    // Subtracting first cannot wrap, since the old size is already part of liveBytes. With 1000
    // live bytes, growing a block from 100 to 300 gives 1200. A moment in which realloc holds both
    // copies does not show in the peak.
    liveBytes = liveBytes - old + size;
    peakBytes = std::max(peakBytes, liveBytes);
    return reinterpret_cast<char*>(grown) + kHeader;
}

}  // namespace

// Replaces the allocator for the whole program, so the source text, its UTF-16 copy and the result
// vectors are counted too. measureOnce takes them out again through its baseline.
void* operator new(std::size_t size) {
    if (void* block = countedMalloc(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { countedFree(block); }
void operator delete[](void* block) noexcept { countedFree(block); }
// The size argument is not needed, as the block's own header has it.
void operator delete(void* block, std::size_t) noexcept { countedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { countedFree(block); }

namespace {

// A small deterministic generator, so every run parses the same document.
struct Random {
    std::uint32_t state = 12345;
    std::uint32_t next(std::uint32_t bound) {
        // The unsigned product wraps modulo 2^32 by design. The low bits of such a generator
        // repeat after short cycles, so the lowest eight are dropped before the remainder is
        // taken. From 12345 the first state is 3554416254, which shifts to 13884438, so next(2)
        // returns 0. The bound must not be zero.
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// These texts are pasted into the markup as they are, so an ampersand has to be written as a
// reference here. The array lengths must match the bounds 6 and 4 used when a record picks its
// entries.
const char* const kUnits[] = {"Energy (kWh)",
                              "Volume (m^3)",
                              "Time Point (time &amp; date)",
                              "Flow temperature (\u00B0C)",
                              "Power (W)",
                              "Fabrication number"};
const char* const kFunctions[] = {"Instantaneous value", "Maximum value", "Minimum value",
                                  "Value during error state"};

void appendMeterDocument(std::string& out, Random& random, int number) {
    out += "<MBusData>\n    <SlaveInformation>\n        <Id>";
    out += std::to_string(10000000 + number);
    out +=
        "</Id>\n        <Manufacturer>KAM</Manufacturer>\n        <Version>8</Version>\n"
        "        <ProductName>Landis &amp; Gyr Ultraheat UH50</ProductName>\n"
        "        <Medium>Heat: Outlet</Medium>\n        <AccessNumber>42</AccessNumber>\n"
        "        <Status>00</Status>\n        <Signature>0000</Signature>\n"
        "    </SlaveInformation>\n";
    // Between 4 and 15 records, as next(12) returns 0 to 11. Adding or moving a draw changes
    // everything generated after it, and results no longer compare with earlier ones.
    const int records = 4 + static_cast<int>(random.next(12));
    for (int i = 0; i < records; ++i) {
        out += "    <DataRecord id=\"" + std::to_string(i) + "\">\n        <Function>";
        out += kFunctions[random.next(4)];
        out += "</Function>\n        <Unit>";
        out += kUnits[random.next(6)];
        out += "</Unit>\n        <Value>" + std::to_string(random.next(1000000)) +
               "</Value>\n    </DataRecord>\n";
    }
    out += "</MBusData>\n";
}

// Markup of the kind found in installed data files and documents: attributes in both quote
// styles, namespaces, translated texts, comments, CDATA, instructions, references.
void appendMixedMarkup(std::string& out, Random& random, int number) {
    const std::string n = std::to_string(number);
    out += "<mime-type xmlns:x=\"http://example.org/x\" type='application/x-sample-" + n + "'>\n";
    out += "  <!-- entry " + n + " of the generated catalogue -->\n";
    out += "  <comment>Sample document " + n + "</comment>\n";
    out += "  <comment xml:lang=\"de\">Beispieldokument " + n + "</comment>\n";
    out += "  <comment xml:lang=\"zh_CN\">\xE7\xA4\xBA\xE4\xBE\x8B\xE6\x96\x87\xE6\xA1\xA3 " + n +
           "</comment>\n";
    out += "  <comment xml:lang=\"fr\">Document d&apos;exemple &#233;crit</comment>\n";
    // The count of one to three is drawn once in the initializer; in the condition it would be
    // drawn again on each pass and shift the random sequence.
    for (std::uint32_t i = 0, globs = 1 + random.next(3); i < globs; ++i) {
        out += "  <glob pattern=\"*.s" + n + std::to_string(i) + "\" weight=\"50\"/>\n";
    }
    out += "  <magic priority=\"" + std::to_string(random.next(100)) +
           "\">\n"
           "    <match type=\"string\" value=\"\\x7fSMP\" offset=\"0:64\">\n"
           "      <match type=\"big32\" value=\"0x" +
           std::to_string(random.next(99999)) + "\" offset=\"8\"/>\n    </match>\n  </magic>\n";
    out += "  <x:desc><![CDATA[Raw <text> & symbols " + n + "]]></x:desc>\n";
    out +=
        "  <p class=\"note\">Text with <b>bold</b> and &lt;escaped&gt; &amp; numeric "
        "&#x20AC; references, line " +
        n + ".</p>\n";
    out += "  <?render mode=\"fast\"?>\n</mime-type>\n";
}

std::string generateDocument(std::size_t bytes) {
    std::string out;
    // The slack has room for the entry that crosses the requested size and for the closing tag,
    // which spares a reallocation of the large string.
    out.reserve(bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogue>\n";
    Random random;
    // The size is tested before an entry is added and entries are never cut, so the document ends
    // somewhat above the requested size and stays well formed.
    for (int number = 0; out.size() < bytes; ++number) {
        if (random.next(2) == 0) {
            appendMeterDocument(out, random, number);
        } else {
            appendMixedMarkup(out, random, number);
        }
    }
    out += "</Catalogue>\n";
    return out;
}

// Expects complete, well-formed UTF-8, which the generator produces; continuation bytes are used
// without a check.
std::u16string toUtf16(const std::string& bytes) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes, so this reservation is enough for any
    // input.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For the
        // degree sign, C2 B0, extra is 1 and the mask 0x1F, leaving 2; then (2 << 6) | 0x30 gives
        // 0xB0.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        // Codes beyond 16 bits become a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction: the upper ten bits give D83D, the lower ten DE00. The low half can use the
        // code directly because 0x10000 has no bits there.
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += 1 + extra;
    }
    return out;
}

// The runs of one parser. best and median need at least one time, which readOptions ensures by
// refusing fewer than one run.
struct Result {
    std::vector<double> times;
    std::size_t peak = 0;
    long elements = 0;
    bool ok = true;

    double best() const { return *std::min_element(times.begin(), times.end()); }
    double median() const {
        // Sorts a copy, so the times stay in run order. An even count yields the upper of the two
        // middle values.
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// One load; the parsers take turns run by run, so a change in the machine's load between
// runs touches all of them alike.
template <typename Load>
void measureOnce(Result& result, Load load) {
    // What is already allocated, mainly both forms of the document, is subtracted from the peak,
    // leaving the load's own memory.
    const std::size_t baseline = liveBytes;
    peakBytes = liveBytes;
    const auto start = std::chrono::steady_clock::now();
    // The load functions create and destroy their parser or document inside this call, so the time
    // includes freeing the memory as well as parsing.
    const long elements = load();
    result.times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    result.peak = std::max(result.peak, peakBytes - baseline);
    // One failed run marks the parser as failed for good; a load signals failure by returning 0
    // elements.
    result.ok = result.ok && elements > 0;
    result.elements = elements;
}

struct Options {
    double megabytes = 50.0;
    int runs = 5;
};

// A whole argument as a positive number; false for anything else.
bool readPositive(std::string_view text, double& value) {
    const std::string digits(text);
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    // The end pointer must reach the end of the text, so "1e2" is read as 100 while "5x" is
    // refused. A NaN fails the comparison with zero.
    return !digits.empty() && end == digits.c_str() + digits.size() && value > 0;
}

bool readOptions(int argc, char** argv, Options& options) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--benchmark_")) continue;
        double value = 0;
        if (argument.starts_with("--megabytes=")) {
            if (!readPositive(argument.substr(12), value)) return false;
            options.megabytes = value;
        } else if (argument.starts_with("--runs=")) {
            if (!readPositive(argument.substr(7), value)) return false;
            // The fraction is cut off, so 2.7 means 2 runs; 0.5 becomes 0 and is refused by the
            // final check.
            options.runs = static_cast<int>(value);
        } else if (!argument.starts_with("-") && positional < 2 && readPositive(argument, value)) {
            // The first plain number is the size, the second the runs. A third fails the condition
            // above and ends in the usage message.
            if (positional++ == 0) {
                options.megabytes = value;
            } else {
                options.runs = static_cast<int>(value);
            }
        } else {
            return false;
        }
    }
    return options.runs >= 1;
}

// The user data is the counter in loadExpat, so each start tag adds one to it.
void startElement(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); }
void endElement(void*, const XML_Char*) {}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--megabytes=N] [--runs=N] [megabytes [runs]]\n", argv[0]);
        return 2;
    }
    const int runs = options.runs;
    const std::string source = generateDocument(static_cast<std::size_t>(options.megabytes * 1e6));
    const std::u16string text = toUtf16(source);
    const double sourceMB = source.size() / 1e6;

    const auto loadMarkup = [&] {
        xml::MarkupDoc doc;
        if (!doc.loadText(text.c_str())) return 0L;
        return static_cast<long>(doc.elements().nextFree() - 1);
    };
    // load_buffer parses a private copy of the source, and that copy is part of pugixml's peak
    // heap. Only the root's direct children are counted, enough to show that the load worked but
    // not comparable with the other parsers' totals, so the summary leaves this count out.
    const auto loadPugi = [&] {
        pugi::xml_document doc;
        if (!doc.load_buffer(source.data(), source.size(), pugi::parse_default,
                             pugi::encoding_utf8)) {
            return 0L;
        }
        long elements = 0;
        for (const pugi::xml_node& node : doc.document_element().children()) {
            elements += !node.empty();
        }
        return elements;
    };
    // Expat does not use operator new, so it is given the counting functions directly; without
    // them its peak would read as zero.
    const XML_Memory_Handling_Suite suite = {countedMalloc, countedRealloc, countedFree};
    const auto loadExpat = [&] {
        long elements = 0;
        XML_Parser parser = XML_ParserCreate_MM(nullptr, &suite, nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, startElement, endElement);
        // The whole document goes in as one final chunk, which makes expat report an unclosed
        // element as an error.
        const bool parsed = XML_Parse(parser, source.data(), static_cast<int>(source.size()),
                                      XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        return parsed ? elements : 0L;
    };

    // Has to come before pugixml's first allocation: a block from its default allocator carries no
    // size header, and countedFree would misread it.
    pugi::set_memory_management_functions(countedMalloc, countedFree);
    Result markup, pugi, expat;
    for (int run = 0; run < runs; ++run) {
        measureOnce(markup, loadMarkup);
        measureOnce(pugi, loadPugi);
        measureOnce(expat, loadExpat);
    }

    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("document: %.1f MB UTF-8, %.1f MB as UTF-16, %d runs, GLIBC_TUNABLES=%s\n",
                sourceMB, text.size() * 2 / 1e6, runs, tunables == nullptr ? "" : tunables);
    std::printf("%-22s %10s %12s %14s %18s\n", "parser", "best MB/s", "median MB/s", "peak heap MB",
                "with input MB");
    // Input sizes differ by parser: MarkupDoc reads two bytes per UTF-16 unit, the others the
    // UTF-8 bytes. Throughput still divides the UTF-8 size by the time for all three, so the rates
    // compare directly.
    const struct {
        const char* name;
        const Result& result;
        double inputMB;
    } rows[] = {{"MarkupDoc::loadText", markup, text.size() * 2 / 1e6},
                {"pugixml load_buffer", pugi, sourceMB},
                {"libexpat XML_Parse", expat, sourceMB}};
    for (const auto& row : rows) {
        std::printf("%-22s %10.1f %12.1f %14.1f %18.1f%s\n", row.name, sourceMB / row.result.best(),
                    sourceMB / row.result.median(), row.result.peak / 1e6,
                    row.inputMB + row.result.peak / 1e6, row.result.ok ? "" : "  (parse failed)");
    }
    std::printf("elements: MarkupDoc %ld, expat %ld\n", markup.elements, expat.elements);
    // Throughput ratios are the other parser's time over MarkupDoc's: 0.30 s against 0.20 s prints
    // 1.50, so above 1 means MarkupDoc is faster. The heap ratio has MarkupDoc on top, so there
    // below 1 is better.
    std::printf(
        "MarkupDoc / pugixml throughput %.2f best, %.2f median; / expat %.2f best; "
        "peak heap / pugixml %.2f\n",
        pugi.best() / markup.best(), pugi.median() / markup.median(), expat.best() / markup.best(),
        static_cast<double>(markup.peak) / pugi.peak);
    return markup.ok && pugi.ok && expat.ok ? 0 : 1;
}
