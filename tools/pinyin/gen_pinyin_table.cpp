// Writes the pinyin-initial table of the GB2312 level-2 characters (3008 entries, zones 56..87)
// as a C++ source file, from ICU's Han-Latin readings.
//
// Rules:
// - the initial is the first letter of ICU's reading, upper case, accents removed;
// - the radicals listed in kRadicals serve only as components of other characters and have no
//   reading of their own in use: they get "[". Radicals that are characters in their own right
//   (匕, 鬲, 爻, 弋, 幺, 彳, 爿, 殳, 厶, 巛, 屮 ...) keep their reading;
// - kHeteronyms fixes characters whose common reading is not the one ICU gives first.
// The first forty entries are checked against the known start of the table; the tool fails when
// they differ or when a radical is missing from the code range.
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr char kKnownStart[] = "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSC";

// 3 one-stroke radicals, 19 radical forms used at the side of a character, 19 component radicals.
constexpr const char *kRadicals[] = {
    "丨", "丿", "丶",
    "亻", "讠", "刂", "阝", "犭", "纟", "饣", "忄", "扌", "氵", "灬", "礻", "衤", "钅", "艹",
    "辶", "肀", "丬", "攵",
    "亠", "冂", "冖", "冫", "凵", "勹", "匚", "卩", "廴", "廾", "尢", "囗", "夂", "宀", "彐",
    "彡", "疒", "虍", "攴",
};

// Character -> initial of its common reading, where ICU gives another one first.
const std::map<std::string, char> kHeteronyms = {
    {"乜", 'N'}, // niè (乜斜); ICU: miē
    {"俟", 'S'}, // sì (俟机); ICU: qí, the reading of the surname 万俟 only
    // The only reading the mainland's 2013 standard dictionary gives (Unihan kTGHZ2013),
    // where ICU reads another one first (after "ICU:" the initial it gives).
    {"佴", 'N'}, // nài; ICU: E
    {"陂", 'P'}, // pí; ICU: B
    {"隗", 'W'}, // wěi; ICU: K
    {"坻", 'D'}, // dǐ; ICU: C
    {"芎", 'X'}, // xiōng; ICU: Q
    {"芘", 'B'}, // bǐ; ICU: P
    {"菹", 'Z'}, // zū; ICU: J
    {"蕃", 'B'}, // bō; ICU: F
    {"吖", 'A'}, // ā; ICU: Y
    {"呒", 'M'}, // ḿ; ICU: F
    {"呷", 'X'}, // xiā; ICU: G
    {"喔", 'W'}, // wō; ICU: O
    {"嗄", 'S'}, // shà; ICU: A
    {"嘬", 'Z'}, // zuō; ICU: C
    {"噱", 'X'}, // xué; ICU: J
    {"彷", 'P'}, // páng; ICU: F
    {"饧", 'X'}, // xíng; ICU: T
    {"阏", 'Y'}, // yān; ICU: E
    {"阚", 'K'}, // kàn; ICU: H
    {"艴", 'B'}, // bó; ICU: F
    {"纥", 'H'}, // hé; ICU: G
    {"柁", 'T'}, // tuó; ICU: D
    {"欹", 'Q'}, // qī; ICU: Y
    {"焘", 'T'}, // tāo; ICU: D
    {"碡", 'Z'}, // zhóu; ICU: D
    {"町", 'D'}, // dīng; ICU: T
    {"钭", 'D'}, // dǒu; ICU: T
    {"铤", 'T'}, // tǐng; ICU: D
    {"窨", 'Y'}, // yìn; ICU: X
    {"豉", 'C'}, // chǐ; ICU: S
    {"酢", 'Z'}, // zuò; ICU: C
    {"蹒", 'P'}, // pán; ICU: M
    {"龈", 'Y'}, // yín; ICU: K
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: gen_pinyin_table <output .cpp>\n";
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toLatin(icu::Transliterator::createInstance(
        "Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    UConverter *gb2312 = ucnv_open("GB2312", &status);
    if (U_FAILURE(status)) {
        std::cerr << "ICU: " << u_errorName(status) << "\n";
        return 1;
    }
    const std::set<std::string> radicals(std::begin(kRadicals), std::end(kRadicals));
    std::string table;
    std::set<std::string> radicalsSeen;
    int fixed = 0;
    for (int zone = 56; zone <= 87; ++zone) {
        for (int position = 1; position <= 94; ++position) {
            const char bytes[2] = {char(0xA0 + zone), char(0xA0 + position)};
            icu::UnicodeString character(bytes, 2, gb2312, status);
            std::string utf8;
            character.toUTF8String(utf8);
            char initial = '[';
            if (radicals.count(utf8)) {
                radicalsSeen.insert(utf8);
            } else if (auto h = kHeteronyms.find(utf8); h != kHeteronyms.end()) {
                initial = h->second;
                ++fixed;
            } else {
                icu::UnicodeString reading(character);
                toLatin->transliterate(reading);
                std::string latin;
                reading.toUTF8String(latin);
                if (latin.empty() || latin[0] < 'a' || latin[0] > 'z') {
                    std::cerr << "no reading for " << utf8 << " (" << zone << "-" << position
                              << ")\n";
                    return 1;
                }
                initial = char(latin[0] - 'a' + 'A');
            }
            table += initial;
        }
    }
    ucnv_close(gb2312);
    if (table.compare(0, 40, kKnownStart) != 0) {
        std::cerr << "first forty entries differ:\n" << table.substr(0, 40) << "\n"
                  << kKnownStart << "\n";
        return 1;
    }
    if (radicalsSeen.size() != radicals.size()) {
        std::cerr << "radicals outside the level-2 range\n";
        return 1;
    }

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by tools/pinyin/gen_pinyin_table from ICU's Han-Latin readings; do not "
           "edit.\n"
           "// One line per GB2312 zone (56 to 87), 94 characters each.\n"
           "#include \"platform/text/PinyinTable.h\"\n\n"
           "const char PinyinLevel2Initials[PinyinLevel2Count + 1] =\n";
    for (size_t i = 0; i < table.size(); i += 94)
        out << "    \"" << table.substr(i, 94) << "\"" << (i + 94 < table.size() ? "\n" : ";\n");
    out.close();

    std::cout << table.size() << " entries, " << fixed << " heteronyms fixed by hand, "
              << radicalsSeen.size() << " radicals without a reading:\n";
    for (const char *r : kRadicals)
        std::cout << r;
    std::cout << "\n";
    return out ? 0 : 1;
}
