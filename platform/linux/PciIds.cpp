/*
 * Looks up the names behind numeric ids in pci.ids and usb.ids. Database::load() reads the first
 * database file found, and index() notes the byte range of each vendor and class; a lookup then
 * lets parseLines() parse just the wanted block into tables that later lookups reuse. PciIds
 * objects with the same reader, recorder and kind share one Database, so each lookup takes its
 * mutex before it calls load() or touches anything else. With a recorder set, a lookup also notes
 * the ids asked for, found or not, and has writeTrimmed() write the small copy again when one of
 * them is new.
 */
#include "platform/linux/PciIds.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/RawText.h"
#include "platform/linux/RootFs.h"

namespace platform::linuxhost {

namespace {

// Where the hwdata and pciutils packages put the database.
const char* const kPciLocations[] = {"/usr/share/hwdata/pci.ids", "/usr/share/misc/pci.ids", "/usr/share/pci.ids",
                                     "/usr/local/share/hwdata/pci.ids"};
const char* const kUsbLocations[] = {"/usr/share/hwdata/usb.ids", "/usr/share/misc/usb.ids",
                                     "/var/lib/usbutils/usb.ids", "/usr/share/usb.ids"};
constexpr std::size_t kMaxDatabaseSize = 16u << 20;

// Reads exactly `digits` hex digits in either case: "10de" goes through 1, 0x10 and 0x10d to
// 0x10de. After a false, `value` may hold the part read so far, so callers use it only after a
// true. The character behind the digits is not looked at; callers check the separator themselves
// where it matters.
bool hexField(const std::string& s, std::size_t from, std::size_t digits, uint32_t& value)
{
    if (from + digits > s.size())
        return false;
    value = 0;
    for (std::size_t i = from; i < from + digits; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// A line that ends right after its id gives an empty name. The min() matters because substr()
// throws for a start beyond the end.
std::string nameAfter(const std::string& line, std::size_t from)
{
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    return trimRight(line.substr(std::min(from, line.size())));
}

}  // namespace

namespace {

// The lines of `text` (the whole database or some of its blocks) into `t`.
void parseLines(std::string_view text, PciIdsTables& t)
{
    // At most one of the two is set; it decides whether an indented line is read as a device or as
    // a subclass. The pointers stay good while entries are added, since a std::map does not move
    // its nodes.
    PciIdsTables::Vendor* vendor = nullptr;
    PciIdsTables::Class* cls = nullptr;
    int device = -1;  // the device the following subsystem lines belong to
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string line(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        uint32_t v = 0;
        // C is a hex digit too, so the blank after it is what tells the class line "C 03  ..."
        // from a vendor whose id begins with c. The class id stands at 2 and 3, the name follows
        // from 4.
        if (line[0] == 'C' && line.size() > 2 && line[1] == ' ') {
            vendor = nullptr;
            cls = hexField(line, 2, 2, v) ? &t.classes[static_cast<uint8_t>(v)] : nullptr;
            if (cls)
                cls->name = nameAfter(line, 4);
            continue;
        }
        // An unindented line that is no vendor, such as the "HID 21" lines of usb.ids, leaves both
        // pointers null, so that its indented lines are dropped instead of landing in the vendor
        // before it.
        if (line[0] != '\t') {
            cls = nullptr;
            device = -1;
            vendor = hexField(line, 0, 4, v) && line.size() > 4 && line[4] == ' '
                         ? &t.vendors[static_cast<uint16_t>(v)]
                         : nullptr;
            if (vendor)
                vendor->name = nameAfter(line, 4);
            continue;
        }
        if (line.size() > 1 && line[1] == '\t') {
            // Subsystems of the last device; programming interfaces are skipped.
            uint32_t sv = 0, sd = 0;
            // In "\t\t1043 04c4  Name" the subsystem vendor stands at 2 to 5, the blank at 6, the
            // subsystem device at 7 to 10, and the name follows from 11.
            if (vendor && device >= 0 && hexField(line, 2, 4, sv) && line.size() > 7 && line[6] == ' ' &&
                hexField(line, 7, 4, sd))
                vendor->subsystems[{static_cast<uint16_t>(device), static_cast<uint16_t>(sv), static_cast<uint16_t>(sd)}] =
                    nameAfter(line, 11);
            continue;
        }
        // Reset before the line is parsed: if it turns out malformed, the subsystem lines below it
        // are dropped and not credited to the device before it.
        device = -1;
        if (vendor && hexField(line, 1, 4, v)) {
            vendor->devices[static_cast<uint16_t>(v)] = nameAfter(line, 5);
            device = static_cast<int>(v);
        }
        else if (cls && hexField(line, 1, 2, v))
            cls->subclasses[static_cast<uint8_t>(v)] = nameAfter(line, 3);
    }
}

}  // namespace

// Parses the whole text in one go, where a Database parses block by block as ids are asked for.
PciIdsTables parsePciIds(const std::string& text)
{
    PciIdsTables t;
    parseLines(text, t);
    return t;
}

// The state that PciIds objects share. Its methods take no lock of their own; the caller holds
// `mutex`, also for a mere lookup, because that may load, parse and note ids.
struct PciIds::Database {
    Database(Context c, IdsDatabase w) : ctx(c), which(w) {}
    // A vendor's or class's lines in the text.
    struct Block {
        // Half-open range of offsets into `text`, valid because `text` is not changed after
        // index() has run.
        std::size_t begin, end;
    };
    void load();
    void index();
    // Parsed from its block on first use; nothing when the database lacks it.
    const PciIdsTables::Vendor* vendor(uint16_t id);
    const PciIdsTables::Class* deviceClass(uint8_t id);
    void writeTrimmed();

    Context ctx;
    IdsDatabase which;
    std::mutex mutex;
    // Also true when no database was found, so that the locations are searched once.
    bool loaded = false;
    // Where the database was found, which is also the path its trimmed copy is recorded under;
    // empty when there is none.
    std::string path;
    // The database as read, and where each vendor and class begins: a
    // lookup parses one block, not the whole file (1.4 MB, about 40,000
    // entries, for the handful of devices a machine has).
    std::string text;
    // A list for each id, because an id may open more than one block; the lookups parse them all
    // into one entry.
    std::map<uint16_t, std::vector<Block>> vendorBlocks;
    std::map<uint8_t, std::vector<Block>> classBlocks;
    PciIdsTables tables;  // the blocks parsed so far
    // Looked up while recording, with the children looked up.
    std::map<uint16_t, std::set<uint16_t>> usedVendors;
    // Vendor, device, subsystem vendor, subsystem device.
    std::set<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>> usedSubsystems;
    std::map<uint8_t, std::set<uint8_t>> usedClasses;
};

PciIds::PciIds(Context ctx, IdsDatabase which)
{
    // Kept while a source of the machine holds it. A source never outlives
    // its file reader, so a reader's address names one reader while its
    // entry lives.
    using Key = std::tuple<const FileReader*, const Recorder*, IdsDatabase>;
    // Guards the map of shared databases, not their contents, which have a mutex each.
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<Database>> shared;
    const Key key {&ctx.files, ctx.recorder, which};
    std::lock_guard lock(mutex);
    // The map holds weak pointers, so it keeps no database alive; entries whose last user is gone
    // are cleared out here, or the map would grow with every machine read.
    for (auto it = shared.begin(); it != shared.end();)
        it = it->second.expired() ? shared.erase(it) : std::next(it);
    // For a new key, [] puts in an empty weak pointer whose lock() gives null, and a database is
    // made below.
    if (auto existing = shared[key].lock()) {
        db_ = std::move(existing);
        return;
    }
    db_ = std::make_shared<Database>(ctx, which);
    shared[key] = db_;
}

void PciIds::Database::load()
{
    if (loaded)
        return;
    loaded = true;
    // While recording, the whole database is read past the recorder: the
    // recording gets the trimmed copy instead.
    std::optional<RootFs> plain;
    // The plain reader starts at the same root as the machine's own when that is a RootFs; for
    // another kind of reader the cast gives null and the running system's root is used.
    if (ctx.recorder) {
        const auto* machine = dynamic_cast<const RootFs*>(&ctx.files);
        plain.emplace(machine ? machine->root() : std::string("/"));
    }
    FileReader& reader = plain ? static_cast<FileReader&>(*plain) : ctx.files;
    const auto& locations = which == IdsDatabase::usb ? kUsbLocations : kPciLocations;
    // The first location that can be read wins. When none can, `path` and the block maps stay
    // empty and the lookups find nothing.
    for (const char* location : locations) {
        if (auto found = reader.read(location, kMaxDatabaseSize)) {
            path = location;
            text = std::move(*found);
            index();
            return;
        }
    }
}

// Has to agree with parseLines() on which lines open a vendor or class, since a lookup parses
// nothing but the ranges noted here. For "abcd  One\n\t0001  X\nabce  Two\n" the blocks are 0 to
// 19 for abcd and 19 to 29 for abce.
void PciIds::Database::index()
{
    // Only the lines that open a vendor or a class are looked at; a block
    // runs to the next such line (or any other top-level line).
    const std::string_view all(text);
    struct Open {
        bool isClass;
        uint32_t id;
        std::size_t begin;
    };
    std::optional<Open> open;
    auto close = [&](std::size_t end) {
        if (!open)
            return;
        auto& blocks = open->isClass ? classBlocks[static_cast<uint8_t>(open->id)]
                                     : vendorBlocks[static_cast<uint16_t>(open->id)];
        blocks.push_back({open->begin, end});
        open.reset();
    };
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t eol = all.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = all.size();
        const char first = all[pos];
        // Indented, comment and blank lines do not end a block; parseLines() skips the comments
        // and blanks in it.
        if (first != '\t' && first != '#' && first != '\n' && first != '\r') {
            close(pos);
            // Five characters are enough to decide: a class needs "C 03", a vendor its four digits
            // and the blank behind them.
            const std::string head(all.substr(pos, std::min<std::size_t>(eol - pos, 5)));
            uint32_t v = 0;
            if (first == 'C' && head.size() > 2 && head[1] == ' ' && hexField(head, 2, 2, v))
                open = Open {true, v, pos};
            else if (head.size() > 4 && head[4] == ' ' && hexField(head, 0, 4, v))
                open = Open {false, v, pos};
        }
        pos = eol + 1;
    }
    // No further line ends the last block, so it is closed at the end of the text.
    close(all.size());
}

// The pointer leads into `tables` and stays valid while more blocks are parsed. An id missing from
// the index costs two map searches and no parsing.
const PciIdsTables::Vendor* PciIds::Database::vendor(uint16_t id)
{
    if (const auto it = tables.vendors.find(id); it != tables.vendors.end())
        return &it->second;
    const auto blocks = vendorBlocks.find(id);
    if (blocks == vendorBlocks.end())
        return nullptr;
    for (const Block& b : blocks->second)
        parseLines(std::string_view(text).substr(b.begin, b.end - b.begin), tables);
    // Searched with find() and not [], which would put an empty vendor into the tables.
    const auto it = tables.vendors.find(id);
    return it == tables.vendors.end() ? nullptr : &it->second;
}

// Works as vendor() does, with the class blocks and class table.
const PciIdsTables::Class* PciIds::Database::deviceClass(uint8_t id)
{
    if (const auto it = tables.classes.find(id); it != tables.classes.end())
        return &it->second;
    const auto blocks = classBlocks.find(id);
    if (blocks == classBlocks.end())
        return nullptr;
    for (const Block& b : blocks->second)
        parseLines(std::string_view(text).substr(b.begin, b.end - b.begin), tables);
    const auto it = tables.classes.find(id);
    return it == tables.classes.end() ? nullptr : &it->second;
}

// Builds the whole copy anew from the ids noted so far, in ascending order, with two blanks before
// each name so that parseLines() can read it back. Ids the database lacks are left out. It looks
// in `tables` only, so the caller must have had the vendor or class parsed before.
void PciIds::Database::writeTrimmed()
{
    if (!ctx.recorder || path.empty())
        return;
    std::string out = fmt::format("# The entries of the system's {} that this recording looked up.\n",
                                  which == IdsDatabase::usb ? "usb.ids" : "pci.ids");
    for (const auto& [id, devices] : usedVendors) {
        const auto v = tables.vendors.find(id);  // parsed when it was looked up
        if (v == tables.vendors.end())
            continue;
        out += fmt::format("{:04x}  {}\n", id, v->second.name);
        for (uint16_t d : devices) {
            if (const auto it = v->second.devices.find(d); it != v->second.devices.end())
                out += fmt::format("\t{:04x}  {}\n", d, it->second);
            // Subsystem lines must directly follow their device's line, as parseLines() ties them
            // to the last device seen.
            for (const auto& [ven, dev, sv, sd] : usedSubsystems)
                if (ven == id && dev == d)
                    if (const auto s = v->second.subsystems.find({d, sv, sd}); s != v->second.subsystems.end())
                        out += fmt::format("\t\t{:04x} {:04x}  {}\n", sv, sd, s->second);
        }
    }
    for (const auto& [id, subs] : usedClasses) {
        const auto c = tables.classes.find(id);
        if (c == tables.classes.end())
            continue;
        out += fmt::format("C {:02x}  {}\n", id, c->second.name);
        for (uint8_t s : subs)
            if (const auto it = c->second.subclasses.find(s); it != c->second.subclasses.end())
                out += fmt::format("\t{:02x}  {}\n", s, it->second);
    }
    ctx.recorder->file(path, out);
}

std::optional<std::string> PciIds::vendorName(uint16_t vendor)
{
    std::lock_guard lock(db_->mutex);
    db_->load();
    const auto* v = db_->vendor(vendor);  // parsed before the recording is written
    // emplace() reports true just for a vendor not noted yet and leaves the devices of a known one
    // alone, so asking again does not write again.
    if (db_->ctx.recorder && db_->usedVendors.emplace(vendor, std::set<uint16_t> {}).second)
        db_->writeTrimmed();
    if (!v)
        return std::nullopt;
    return v->name;
}

std::optional<std::string> PciIds::deviceName(uint16_t vendor, uint16_t device)
{
    std::lock_guard lock(db_->mutex);
    db_->load();
    const auto* v = db_->vendor(vendor);
    // The [] notes the vendor along with the device, so the vendor's line, which the device line
    // needs above it, gets into the copy as well.
    if (db_->ctx.recorder && db_->usedVendors[vendor].insert(device).second)
        db_->writeTrimmed();
    if (!v)
        return std::nullopt;
    const auto d = v->devices.find(device);
    if (d == v->devices.end())
        return std::nullopt;
    return d->second;
}

std::optional<std::string> PciIds::subsystemName(uint16_t vendor, uint16_t device, uint16_t subVendor,
                                                 uint16_t subDevice)
{
    std::lock_guard lock(db_->mutex);
    db_->load();
    const auto* v = db_->vendor(vendor);
    if (db_->ctx.recorder) {
        // The device has to be noted too: writeTrimmed() reaches subsystems by way of the noted
        // devices of a vendor.
        db_->usedVendors[vendor].insert(device);
        if (db_->usedSubsystems.insert({vendor, device, subVendor, subDevice}).second)
            db_->writeTrimmed();
    }
    if (!v)
        return std::nullopt;
    const auto s = v->subsystems.find({device, subVendor, subDevice});
    if (s == v->subsystems.end())
        return std::nullopt;
    return s->second;
}

std::optional<std::string> PciIds::className(uint8_t base)
{
    std::lock_guard lock(db_->mutex);
    db_->load();
    const auto* c = db_->deviceClass(base);
    // As with vendors, a class noted before keeps its subclasses and causes no new copy.
    if (db_->ctx.recorder && db_->usedClasses.emplace(base, std::set<uint8_t> {}).second)
        db_->writeTrimmed();
    if (!c)
        return std::nullopt;
    return c->name;
}

std::optional<std::string> PciIds::subclassName(uint8_t base, uint8_t sub)
{
    std::lock_guard lock(db_->mutex);
    db_->load();
    const auto* c = db_->deviceClass(base);
    // Notes the class with the subclass: asking for 00 of class 03 writes a "C 03" line and, below
    // it, an indented "00" line, each if the database has it.
    if (db_->ctx.recorder && db_->usedClasses[base].insert(sub).second)
        db_->writeTrimmed();
    if (!c)
        return std::nullopt;
    const auto s = c->subclasses.find(sub);
    if (s == c->subclasses.end())
        return std::nullopt;
    return s->second;
}

}  // namespace platform::linuxhost
