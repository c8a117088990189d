// The event and attribute tags with the ids of their texts and their flags.
#include "model/lookup.h"

// Flags: 1 and 4 offer the tag in the event window's type list (other and
// English interface), 8 keeps it out of that list unless asked for, 2 marks
// a GEDCOM 5.5 tag of its own. The English text follows each row.
const EventTag g_event_tags[kEventTagCount] = {
    {"ADDR", 21446, 0x2},  // Postal address
    {"ADOP", 27800, 0x7},  // Adoption
    {"ANUL", 27801, 0x6},  // Annulment
    {"AWAR", 27844, 0x5},  // Award
    {"BAPL", 27802, 0x6},  // Baptism (LDS)
    {"BAPM", 27803, 0x7},  // Baptism
    {"BARM", 27804, 0x6},  // Bar Mitzvah
    {"BASM", 27805, 0x6},  // Bas (or Bat) Mitzvah
    {"BIRT", 27806, 0x0},  // Birth
    {"BLES", 27807, 0x6},  // Blessing
    {"BLOO", 21174, 0x0},  // Blood group
    {"BURI", 27808, 0x7},  // Burial
    {"CAST", 27809, 0x6},  // Caste name
    {"CENS", 27810, 0x7},  // Census
    {"CHR", 27811, 0x7},  // Christening
    {"CHRA", 27812, 0x6},  // Adult christening
    {"CITN", 27856, 0x6},  // Citizenship
    {"COHB", 27857, 0x0},  // Cohabitation
    {"CONF", 27813, 0x7},  // Confirmation
    {"CONL", 27814, 0x6},  // Confirmation (LDS)
    {"CREM", 27815, 0x7},  // Cremation
    {"DEAT", 27816, 0x0},  // Death
    {"DEED", 27845, 0x4},  // Deed
    {"DEGR", 27846, 0x5},  // Degree
    {"DIV", 27817, 0x2},  // Divorce
    {"DIVF", 27818, 0x7},  // Filing for divorce
    {"DSCR", 27819, 0x6},  // Physical description
    {"EDUC", 27850, 0xf},  // Education
    {"ELEC", 27855, 0x5},  // Election
    {"EMAI", 21448, 0x2},  // Email address
    {"EMIG", 27820, 0x7},  // Emigration
    {"ENDL", 27821, 0x6},  // Endowment (LDS)
    {"ENGA", 27822, 0x7},  // Engagement
    {"EYEC", 21172, 0x2},  // Eye color
    {"FACT", 27823, 0x6},  // Fact
    {"FCOM", 27824, 0x7},  // First communion
    {"GRAD", 27825, 0x6},  // Graduation
    {"HAIC", 21173, 0x0},  // Hair color
    {"HEIG", 21170, 0x0},  // Height
    {"HOBB", 27847, 0x5},  // Hobby
    {"ILLN", 27851, 0xd},  // Illness
    {"IMMI", 27826, 0x7},  // Immigration
    {"MARB", 27827, 0x6},  // Banns of marriage
    {"MARC", 27828, 0x7},  // Marriage contract
    {"MARL", 27829, 0x6},  // Marriage license
    {"MARR", 27831, 0x6},  // Marriage
    {"MARS", 27830, 0x6},  // Marriage settlement
    {"MEMB", 27848, 0x5},  // Membership
    {"MILT", 27854, 0x5},  // Military Services
    {"MISC", 27832, 0x6},  // Miscellaneous
    {"NAMC", 27849, 0x5},  // Name Change
    {"NATI", 27833, 0x6},  // Nationality
    {"NATU", 27834, 0x7},  // Naturalization
    {"OCCU", 27852, 0xf},  // Occupation
    {"ORDN", 27835, 0x6},  // Ordination
    {"PHON", 21447, 0x2},  // Phone number
    {"PROB", 27836, 0x7},  // Probate
    {"PROP", 27837, 0x6},  // Possessions
    {"RELI", 27838, 0x6},  // Religious affiliation
    {"RESI", 27853, 0xf},  // Residence
    {"RETI", 27839, 0x7},  // Retirement
    {"SLGC", 27840, 0x6},  // Sealing of a child (LDS)
    {"SLGS", 27841, 0x6},  // Sealing of spouses (LDS)
    {"SSN", 27842, 0x6},  // Social Security number
    {"WILL", 27843, 0x7},  // Will
    {"WEIG", 21171, 0x0},  // Weight (last, out of the alphabetical order)
};
