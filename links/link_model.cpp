// The link records of a data set: the per-character slots and their side
// arrays, laid out with the data, the summary flags that tell the rest of
// the program whether links exist, the removal of links by complex, and the
// counts given back after errors.
#include <cstring>
#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

// Lays out one slot per character, each discrete character getting room for as many records as
// links are allowed, and keeps the state derived from them. Layout comes first; definitions then
// fill records and raise the slot counts, and set_have_links scans those counts to set the summary
// flags. Removal works by complex: find_nuclei must have numbered the complexes before characters
// are matched to them. Records are never freed one by one: dropping or restoring links only
// changes counts, so whatever lies past a slot's count is dead and may be overwritten.
LinkSettings link_settings;
LinkData link_data;
LinksNeeds links_needs;

namespace {

// The records of one character, laid out empty: each owns its term and member
// arrays and its two condition texts.
LinkRecord* lay_out_records(int x) {
  LinkRecord* records = loram_of<LinkRecord>(static_cast<uint64_t>(x));
  const uint64_t n = static_cast<uint64_t>(x);
  for (int i = 0; i < x; ++i) {
    LinkRecord* r = new (&records[i]) LinkRecord();
    // Each array has one entry per allowed link, so room grows with the square of the limit: with
    // 10 links allowed, a character gets 10 records of 10 terms each.
    r->term_chars = zloram_of<int>(n);
    r->member_chars = zloram_of<int>(n);
    r->term_sets = zloram_of<uint32_t>(n);
    r->term_from_sets = zloram_of<uint32_t>(n);
    r->member_sets = zloram_of<uint32_t>(n);
    r->condition = zloram_of<char>(static_cast<uint64_t>(condition_size()));
    r->member_condition = zloram_of<char>(static_cast<uint64_t>(condition_size()));
  }
  return records;
}

UserCostDef* lay_out_user_costs(int x) {
  UserCostDef* defs = loram_of<UserCostDef>(static_cast<uint64_t>(x));
  for (int i = 0; i < x; ++i) {
    UserCostDef* d = new (&defs[i]) UserCostDef();
    d->members = zloram_of<UserCostMember>(static_cast<uint64_t>(link_settings.max_nucusercosts));
  }
  return defs;
}

// Some record of character c bans combinations (penalty 0).
bool has_hard_rule(int c) {
  const LinkSlot& s = LinkList[c];
  for (int i = 0; i < s.count; ++i)
    if (s.records[i].penalty == 0) return true;
  return false;
}

}  // namespace

// Four bytes per allowed link, terminator included: with 10 links allowed a text has 40 bytes and
// holds at most 39 characters.
int condition_size() { return 4 * xlinks_allowed; }

LinkSlot* set_xlinks_mem(int n) {
  // Comes before the early return so that the sets are also laid out, with size 0, when links are
  // disabled.
  lay_out_ambaln_sets(xlinks_allowed ? n : 0);
  if (!xlinks_allowed || n <= 0) return nullptr;
  const int x = xlinks_allowed;
  const uint64_t count = static_cast<uint64_t>(n);
  unsigned char* bytes = loram_of<unsigned char>(count);
  std::memset(bytes, 125, count);
  link_data.add_state_to_unobsapp = bytes;
  // The likelihood with dependences keeps its per-character settings in the
  // upper bits of the same bytes, and goes back to mutual covariation.
  if (data_kind(CharKind::lik).take_dependence_bytes(bytes))
    joinem(
        "N.B. For the Mk model with dependences, model will be reset\n     to \"mutual covary 2\" for all "
        "characters.\n");
  link_data.isinnuc = loram_of<int>(count);
  // A negative value means that the character is in no complex; xunlink skips such characters.
  for (int c = 0; c < n; ++c) link_data.isinnuc[c] = -1;
  link_data.preserve_uninfos = zloram_of<int>(count);
  link_data.membstates = zloram_of<int>(count);
  link_data.anmembstates = zloram_of<int>(count);
  LinkSlot* slots = loram_of<LinkSlot>(count);
  link_data.nucusercosts = zloram_of<UserCostDef*>(count);
  link_data.numuscosdefs = zloram_of<int8_t>(count);
  for (int c = 0; c < n; ++c) {
    LinkSlot* s = new (&slots[c]) LinkSlot();
    // Other characters keep a slot but get no records, which is why code that writes a record
    // tests the pointer first.
    if (!is_discrete(c)) continue;
    link_data.nucusercosts[c] = lay_out_user_costs(x);
    s->records = lay_out_records(x);
  }
  link_data.LinkList = slots;
  link_data.slots = n;
  return slots;
}

void forget_links() {
  link_data = LinkData{};
  lay_out_ambaln_sets(0);
  forget_complexes();
}

void set_have_links() {
  // Cleared before the early return, so that no flag outlives the data or the links it described.
  link_data.have_xlinks = link_data.have_logical_rules = link_data.have_serial_homologs = link_data.have_ambaln = 0;
  if (!datatag || !xlinks_allowed || !LinkList) return;
  // Membership in a set of ambiguous homology is enough to count as having links, even with every
  // slot empty.
  if (allow_ambaln && antiambaln)
    for (int c = 0; c < linked_characters(); ++c)
      if (antiambaln[c].set >= 0) link_data.have_xlinks = 1;
  for (int c = 0; c < linked_characters(); ++c) {
    if (!is_discrete(c) || LinkList[c].count <= 0) continue;
    link_data.have_xlinks = 1;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      // Penalty 0 is tested first, so a hard rule never counts as a serial homolog, whatever its
      // kind bits.
      if (r.penalty == 0)
        link_data.have_logical_rules = 1;
      else if ((r.kind & 8) && r.term_count > 1)
        link_data.have_serial_homologs = 1;
    }
    if (have_logical_rules && have_serial_homologs) break;
  }
}

void xunlink(int listed) {
  find_nuclei();
  if (!listed && !xlinks_allowed) return;
  if (!inappnucs) {
    if (listed) {
      joinem("No complex of linked characters is active");
      if (disable_existing_links) joinem(" (only active links can be removed)");
      joinem("\n");
      gott(';');
    }
    return;
  }
  // Every complex starts out selected, so a call without a list removes them all.
  std::vector<signed char> mask(static_cast<size_t>(inappnucs), 1);
  if (listed && !read_scope(mask.data(), 0, inappnucs, "complex", nullptr)) {
    joinem("No complex specified for un-linking\n");
    return;
  }
  if (!xlinks_allowed || !LinkList) return;
  // Both flags are rebuilt in the loop from the complexes that stay.
  link_data.have_logical_rules = link_data.have_xlinks = 0;
  for (int k = 0; k < inappnucs; ++k) {
    const bool stays = mask[static_cast<size_t>(k)] <= 0;
    for (int c = 0; c < linked_characters(); ++c) {
      // Bit 30 is a mark kept beside the complex number and must be masked off: (1 << 30) + 3
      // still means complex 3.
      if (isinnuc[c] < 0 || (isinnuc[c] & ~(1 << 30)) != k) continue;
      if (stays) {
        link_data.have_xlinks = 1;
        if (has_hard_rule(c)) link_data.have_logical_rules = 1;
        continue;
      }
      link_data.numuscosdefs[c] = 0;
      LinkSlot& s = link_data.LinkList[c];
      for (int i = 0; i < s.count; ++i) s.records[i].term_count = s.records[i].member_count = 0;
      // The saved count must go to zero too, or the next retrieve_nlinks would bring the removed
      // links back.
      s.count = s.saved_count = 0;
    }
  }
  release_link_buffers();
}

void release_link_buffers() {
  wipetag(&schtag);
  wipetag(&opttag);
}

// Returns the number of complexes, not just yes or no, and finds them first when neither tag is
// set.
int haveXLinks() {
  if (!have_xlinks) return 0;
  if (!opttag && !schtag) find_nuclei();
  return inappnucs;
}

void save_nlinks() {
  if (!xlinks_allowed || !LinkList) return;
  for (int c = 0; c < link_data.slots; ++c) link_data.LinkList[c].saved_count = LinkList[c].count;
}

void retrieve_nlinks() {
  if (!datatag || !xlinks_allowed || !LinkList || !compact_recoding) return;
  // The slots' own count: a data set put in force for a while (a sector's)
  // may have other characters.
  for (int c = 0; c < link_data.slots; ++c) link_data.LinkList[c].count = LinkList[c].saved_count;
}

void warn_non_unique_steps() {
  if (!xlinks_allowed || disable_existing_links || !haveXLinks()) return;
  warnem(
      "When character links are defined, the minimum homoplasy for a complex\nmay be achievable with different "
      "combinations of steps in the characters\nin the complex (i.e. character steps for the members of the "
      "complex are\nNOT unique for a given tree). Thus, step-by-step comparisons (e.g. RFD's)\nare only "
      "approximate when character links are in effect.");
}

void not_in_iternucrecs() {
  if (!links_needs.running_reconstruction_loop()) return;
  // The loop is ended before the error is raised, because errmsg does not return here.
  links_needs.end_reconstruction_loop();
  errmsg("When iterating complex reconstructions, you cannot optimize a complex");
}
