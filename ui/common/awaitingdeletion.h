#pragma once
// A group or subject whose delete the store has not confirmed waits in
// memory, marked, for a later save. Until then it takes nothing new: no
// subject or member in such a group, no column or point in such a subject;
// a save would otherwise store the new children under a row that is about
// to go.
#include <string>

namespace notilo {

class TGroep;
class TVak;

// When the delete of a group or subject that failed is carried out: the
// window's own later saves leave it, the save of the whole gradebook does it.
inline constexpr char sGroepVerwijderdBij[] =
    "Ze wordt verwijderd wanneer u ze opnieuw verwijdert, of bij het sluiten van het notiloje met \"Opnieuw bewaren\".";
inline constexpr char sVakVerwijderdBij[] =
    "Het wordt verwijderd wanneer u het opnieuw verwijdert, of bij het sluiten van het notiloje met \"Opnieuw "
    "bewaren\".";
// A column leaves the grid at once, so only the whole save can carry out its delete.
inline constexpr char sKolomVerwijderdBij[] =
    "Ze wordt verwijderd bij het sluiten van het notiloje met \"Opnieuw bewaren\".";
// Told when a command would add to, or change, a group awaiting its deletion; %s: its description.
inline constexpr char sGroepWordtVerwijderd[] =
    "De groep \"%s\" wordt verwijderd: er kan niets meer aan toegevoegd of gewijzigd worden.";
// The same for a subject; %s: its code.
inline constexpr char sVakWordtVerwijderd[] =
    "Het puntenblad %s wordt verwijderd: er kan niets meer aan toegevoegd of gewijzigd worden.";

// Neither the group nor, for a subject, its group awaits its deletion.
bool GroepTakesWork(const TGroep* groep);
bool VakTakesWork(const TVak* vak);

// False when the group (or subject) takes work; otherwise tells the teacher
// why it takes none and when it goes, and answers true.
bool RefuseGroepWork(const TGroep* groep);
bool RefuseVakWork(const TVak* vak);

}  // namespace notilo
