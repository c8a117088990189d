// The event and attribute tags with the ids of their texts and their flags.
#include "model/lookup.h"
#include "texts/text_ids.h"

// Flags: 1 and 4 offer the tag in the event window's type list (other and
// English interface), 8 keeps it out of that list unless asked for, 2 marks
// a GEDCOM 5.5 tag of its own. The English text follows each row.
const EventTag g_event_tags[kEventTagCount] = {
    {"ADDR", txt::kPostalAddress, 0x2},                  // Postal address
    {"ADOP", txt::kEventTypeAdoption, 0x7},              // Adoption
    {"ANUL", txt::kEventTypeAnnulment, 0x6},             // Annulment
    {"AWAR", txt::kEventTypeAward, 0x5},                 // Award
    {"BAPL", txt::kEventTypeBaptismLds, 0x6},            // Baptism (LDS)
    {"BAPM", txt::kEventTypeBaptism, 0x7},               // Baptism
    {"BARM", txt::kEventTypeBarMitzvah, 0x6},            // Bar Mitzvah
    {"BASM", txt::kEventTypeBasOrBatMitzvah, 0x6},       // Bas (or Bat) Mitzvah
    {"BIRT", txt::kEventTypeBirth, 0x0},                 // Birth
    {"BLES", txt::kEventTypeBlessing, 0x6},              // Blessing
    {"BLOO", txt::kBloodGroup, 0x0},                     // Blood group
    {"BURI", txt::kEventTypeBurial, 0x7},                // Burial
    {"CAST", txt::kEventTypeCasteName, 0x6},             // Caste name
    {"CENS", txt::kEventTypeCensus, 0x7},                // Census
    {"CHR", txt::kEventTypeChristening, 0x7},            // Christening
    {"CHRA", txt::kEventTypeAdultChristening, 0x6},      // Adult christening
    {"CITN", txt::kEventTypeCitizenship, 0x6},           // Citizenship
    {"COHB", txt::kEventTypeCohabitation, 0x0},          // Cohabitation
    {"CONF", txt::kEventTypeConfirmation, 0x7},          // Confirmation
    {"CONL", txt::kEventTypeConfirmationLds, 0x6},       // Confirmation (LDS)
    {"CREM", txt::kEventTypeCremation, 0x7},             // Cremation
    {"DEAT", txt::kEventTypeDeath, 0x0},                 // Death
    {"DEED", txt::kEventTypeDeed, 0x4},                  // Deed
    {"DEGR", txt::kEventTypeDegree, 0x5},                // Degree
    {"DIV", txt::kEventTypeDivorce, 0x2},                // Divorce
    {"DIVF", txt::kEventTypeFilingForDivorce, 0x7},      // Filing for divorce
    {"DSCR", txt::kEventTypePhysicalDescription, 0x6},   // Physical description
    {"EDUC", txt::kEventTypeEducation, 0xf},             // Education
    {"ELEC", txt::kEventTypeElection, 0x5},              // Election
    {"EMAI", txt::kEmailAddress, 0x2},                   // Email address
    {"EMIG", txt::kEventTypeEmigration, 0x7},            // Emigration
    {"ENDL", txt::kEventTypeEndowmentLds, 0x6},          // Endowment (LDS)
    {"ENGA", txt::kEventTypeEngagement, 0x7},            // Engagement
    {"EYEC", txt::kEyeColor, 0x2},                       // Eye color
    {"FACT", txt::kEventTypeFact, 0x6},                  // Fact
    {"FCOM", txt::kEventTypeFirstCommunion, 0x7},        // First communion
    {"GRAD", txt::kEventTypeGraduation, 0x6},            // Graduation
    {"HAIC", txt::kHairColor, 0x0},                      // Hair color
    {"HEIG", txt::kHeight, 0x0},                         // Height
    {"HOBB", txt::kEventTypeHobby, 0x5},                 // Hobby
    {"ILLN", txt::kEventTypeIllness, 0xd},               // Illness
    {"IMMI", txt::kEventTypeImmigration, 0x7},           // Immigration
    {"MARB", txt::kEventTypeBannsOfMarriage, 0x6},       // Banns of marriage
    {"MARC", txt::kEventTypeMarriageContract, 0x7},      // Marriage contract
    {"MARL", txt::kEventTypeMarriageLicense, 0x6},       // Marriage license
    {"MARR", txt::kEventTypeMarriage, 0x6},              // Marriage
    {"MARS", txt::kEventTypeMarriageSettlement, 0x6},    // Marriage settlement
    {"MEMB", txt::kEventTypeMembership, 0x5},            // Membership
    {"MILT", txt::kEventTypeMilitaryServices, 0x5},      // Military Services
    {"MISC", txt::kEventTypeMiscellaneous, 0x6},         // Miscellaneous
    {"NAMC", txt::kEventTypeNameChange, 0x5},            // Name Change
    {"NATI", txt::kEventTypeNationality, 0x6},           // Nationality
    {"NATU", txt::kEventTypeNaturalization, 0x7},        // Naturalization
    {"OCCU", txt::kEventTypeOccupation, 0xf},            // Occupation
    {"ORDN", txt::kEventTypeOrdination, 0x6},            // Ordination
    {"PHON", txt::kPhoneNumber, 0x2},                    // Phone number
    {"PROB", txt::kEventTypeProbate, 0x7},               // Probate
    {"PROP", txt::kEventTypePossessions, 0x6},           // Possessions
    {"RELI", txt::kEventTypeReligiousAffiliation, 0x6},  // Religious affiliation
    {"RESI", txt::kEventTypeResidence, 0xf},             // Residence
    {"RETI", txt::kEventTypeRetirement, 0x7},            // Retirement
    {"SLGC", txt::kEventTypeSealingChildLds, 0x6},       // Sealing of a child (LDS)
    {"SLGS", txt::kEventTypeSealingOfSpousesLds, 0x6},   // Sealing of spouses (LDS)
    {"SSN", txt::kEventTypeSocialSecurityNumber, 0x6},   // Social Security number
    {"WILL", txt::kEventTypeWill, 0x7},                  // Will
    {"WEIG", txt::kWeight, 0x0},                         // Weight (last, out of the alphabetical order)
};
