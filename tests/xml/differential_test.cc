// Real, well-formed XML files installed by Debian packages, read by MarkupDoc and by pugixml:
// both must see the same elements, names, attribute values and leaf texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "utf8.h"
#include "xml/markup_doc.h"

namespace xml {
namespace {

namespace fs = std::filesystem;
using testing::utf8ToUtf16;

struct CorpusGroup {
    const char* package;
    const char* folder;
    const char* suffix;
    std::size_t take;  // the first files in name order
};

// Each group must be present: a missing corpus fails the test instead of skipping it.
const CorpusGroup Corpus[] = {
    {"shared-mime-info", "/usr/share/mime/packages", "freedesktop.org.xml", 1},
    {"shared-mime-info", "/usr/share/mime/text", ".xml", 10},
    {"shared-mime-info", "/usr/share/mime/image", ".xml", 5},
    {"fontconfig-config", "/usr/share/fontconfig/conf.avail", ".conf", 20},
    {"fontconfig-config", "/etc/fonts", "fonts.conf", 1},
    {"dbus-system-bus-common", "/usr/share/dbus-1", "system.conf", 1},
    {"dbus-session-bus-common", "/usr/share/dbus-1", "session.conf", 1},
    {"gsettings-desktop-schemas", "/usr/share/glib-2.0/schemas", ".gschema.xml", 12},
};

std::vector<fs::path> corpusFiles(const CorpusGroup& group) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(group.folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(group.suffix)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.size() > group.take) files.resize(group.take);
    return files;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Character data of a leaf as pugixml keeps it: text and CDATA children in order.
std::string leafText(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

struct Walk {
    explicit Walk(MarkupDoc& document) : doc(document) {}

    MarkupDoc& doc;
    std::string path;
    int elements = 0;
    std::vector<std::string> differences;

    void differ(const std::string& what) {
        if (differences.size() < 10) differences.push_back(path + ": " + what);
    }

    // `doc` is positioned before the first child of the element that `parent` stands for.
    void children(const pugi::xml_node& parent) {
        for (const pugi::xml_node& expected : parent.children()) {
            if (expected.type() != pugi::node_element) continue;
            const std::string outer = path;
            // Appended, not `"/" + std::string`: GCC 12 at -O3 reports a false -Wrestrict in that
            // operator+.
            path.append("/").append(expected.name());
            if (!doc.seekElement(nullptr)) {
                differ("element missing");
                path = outer;
                return;
            }
            ++elements;
            element(expected);
            path = outer;
        }
        if (doc.seekElement(nullptr)) differ("extra element " + std::string("after children"));
    }

    void element(const pugi::xml_node& expected) {
        if (doc.tagName() != utf8ToUtf16(expected.name())) differ("tag name");
        for (const pugi::xml_attribute& attribute : expected.attributes()) {
            const std::u16string name = utf8ToUtf16(attribute.name());
            if (doc.attributeValue(name) != utf8ToUtf16(attribute.value())) {
                differ(std::string("attribute ") + attribute.name());
            }
        }
        if (!expected.find_child(
                [](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) {
            if (doc.elementText() != utf8ToUtf16(leafText(expected))) differ("leaf text");
        }
        ASSERT_TRUE(doc.descend());
        children(expected);
        ASSERT_TRUE(doc.ascend());
    }
};

TEST(Differential, AgreesWithPugixmlOnInstalledXmlFiles) {
    std::size_t fileCount = 0;
    int elementCount = 0;
    for (const CorpusGroup& group : Corpus) {
        const std::vector<fs::path> files = corpusFiles(group);
        ASSERT_FALSE(files.empty()) << "no " << group.suffix << " files in " << group.folder
                                    << "; install the package " << group.package;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            const std::string bytes = readFile(file);
            pugi::xml_document reference;
            // No end-of-line or attribute whitespace normalisation: MarkupDoc keeps the text.
            const pugi::xml_parse_result parsed =
                reference.load_buffer(bytes.data(), bytes.size(),
                                      pugi::parse_cdata | pugi::parse_escapes, pugi::encoding_utf8);
            ASSERT_TRUE(parsed) << parsed.description();

            MarkupDoc doc;
            EXPECT_TRUE(doc.loadText(utf8ToUtf16(bytes)));
            EXPECT_EQ(doc.problemLog(), u"");
            Walk walk{doc};
            walk.children(reference);
            EXPECT_EQ(walk.differences, std::vector<std::string>{});
            EXPECT_GT(walk.elements, 0);
            elementCount += walk.elements;
            ++fileCount;
        }
    }
    EXPECT_GE(fileCount, 36u);
    EXPECT_GT(elementCount, 10000);
}

}  // namespace
}  // namespace xml
