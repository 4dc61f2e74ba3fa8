// Default texts of groups 0 to 8, 10 and 13 in English, French and German (written here in
// UTF-8 and converted to Windows-1252 when a data set takes them). The numbers of group 7 are
// also the installation's error states, so every error state has its message; "%s" takes the
// error file name, "%d" the disk.
#include "default_texts.h"

#include <cstdlib>

#include "text_encoding.h"

namespace mkt {

namespace {

// Converts one text to the single-byte encoding. When utf8_to_ansi() reports failure the text is
// returned unchanged, as UTF-8, so one character that cannot be converted affects the whole text
// and not just its own place.
std::string ansi(const std::string& utf8) {
  std::string out;
  return utf8_to_ansi(utf8, out) ? out : utf8;
}

// The texts in Windows-1252 with the product's name (already single-byte) in place of the
// marker they were written with.
const char kProduct[] = "\x01";
// Takes the list by value, works on that copy and returns it. The order matters: each text is
// converted while it still holds the marker, and the product's name goes in afterwards. The name
// is single-byte already, so running it through the UTF-8 conversion would misread its accented
// letters.
std::vector<std::string> finish(std::vector<std::string> texts, const std::string& product) {
  for (std::string& t : texts) {
    t = ansi(t);
    // The search goes on behind the inserted name, so a name that itself contains the marker byte
    // cannot make the loop run for ever. With the product "Foo", "&Run \x01 now" has the marker at
    // 5, becomes "&Run Foo now", and the search continues at 8.
    for (size_t at = t.find(kProduct[0]); at != std::string::npos; at = t.find(kProduct[0], at + product.size()))
      t.replace(at, 1, product);
  }
  return texts;
}

// The large bold first line of the welcome and end pages.
std::string heading(const std::string& text) { return "<b><fontsize=12>" + text + "</font></b>\n\n"; }

// The messages of group 7, with the index as the message number. Entry 0 is left empty because
// default_texts() puts the title there. The other languages use the same numbers and the same
// placeholders in each text, so a message that is added or changed here has to be changed in all
// three functions.
std::vector<std::string> general_english() {
  // Sized for numbers 0 to 35. A message with number 36 needs a larger size first, because
  // operator[] does not extend the vector.
  std::vector<std::string> t(36);
  t[1] = "Please select a folder";
  t[4] = "Checking...";
  t[5] = "Invalid folder.";
  t[6] = "The destination folder does not exist. Do you want it to be created?";
  t[7] = "One or more files are write-protected. Do you want to overwrite them anyway?";
  t[10] = "The following file is in use:\n%s\n\nPlease close the program that uses it and try again.";
  t[11] = "There is not enough disk space in the destination folder. Do you want to try anyway?";
  t[12] = "There is not enough memory to continue the installation.";
  t[13] =
      "The installation is not finished.\nIf you cancel now, the program will not be installed."
      "\nAre you sure you want to cancel?";
  t[14] = "The setup is not complete. If you exit now, the program will not be installed.\n\nExit the setup?";
  t[15] = "The setup did not complete the installation.";
  t[16] = "The following file could not be opened:\n%s";
  t[17] = "The following temporary file could not be created:\n%s";
  t[18] = "The following file could not be read:\n%s";
  t[19] = "The following file could not be written:\n%s";
  t[20] = "The disk is full. The following file could not be written:\n%s";
  t[21] = "The following file was not installed correctly (wrong size or checksum):\n%s";
  t[22] = "Access denied. The following file could not be replaced:\n%s";
  t[28] = "Please insert disk number %d.";
  // The file name stands first here and the question comes after it, unlike in the messages above,
  // which end with the name or go on after it with advice.
  t[29] =
      "%s\n\nThe installed file is newer than the file to install.\n\n"
      "Do you want to overwrite the installed version anyway?";
  t[30] =
      "%s\n\nThis file exists and is a different language than the file to install.\n\n"
      "Do you want to overwrite the installed version anyway?";
  t[31] = "This file contains invalid data.";
  t[32] = "Data error in the following file:\n%s\n\nDo you want to continue anyway?";
  t[33] = "Do you want to run %s?";
  t[34] = "Do you want to view %s?";
  t[35] = "Cannot install this program, a required file is missing.";
  // These numbers have no wording of their own and get a general sentence with the number in it,
  // so 23 gives "(error 23)". Together with the assignments above they fill every entry from 1 to
  // 35. A number that gets its own text has to leave this list, because the loop runs last and
  // would overwrite it.
  for (int n : {2, 3, 8, 9, 23, 24, 25, 26, 27})
    t[n] = "The installation could not be completed (error " + std::to_string(n) + ").";
  return t;
}

// The French counterpart of general_english(), number for number. The accented letters are written
// as they are and become single bytes later, in finish().
std::vector<std::string> general_french() {
  std::vector<std::string> t(36);
  t[1] = "Veuillez choisir un dossier";
  t[4] = "Vérification...";
  t[5] = "Dossier non valide.";
  t[6] = "Le dossier de destination n'existe pas. Voulez-vous le créer\u00a0?";
  t[7] = "Un ou plusieurs fichiers sont protégés en écriture. Voulez-vous quand même les remplacer\u00a0?";
  t[10] = "Le fichier suivant est en cours d'utilisation\u00a0:\n%s\n\nFermez le programme qui l'utilise et réessayez.";
  t[11] = "L'espace disque est insuffisant dans le dossier de destination. Voulez-vous quand même essayer\u00a0?";
  t[12] = "La mémoire est insuffisante pour poursuivre l'installation.";
  t[13] =
      "L'installation n'est pas terminée.\nSi vous l'annulez maintenant, le programme ne sera pas installé."
      "\nVoulez-vous vraiment annuler\u00a0?";
  t[14] = "L'installation n'est pas terminée. Si vous quittez maintenant, le programme ne sera pas "
          "installé.\n\nQuitter l'installation\u00a0?";
  t[15] = "L'installation n'a pas été menée à son terme.";
  t[16] = "Le fichier suivant n'a pas pu être ouvert\u00a0:\n%s";
  t[17] = "Le fichier temporaire suivant n'a pas pu être créé\u00a0:\n%s";
  t[18] = "Le fichier suivant n'a pas pu être lu\u00a0:\n%s";
  t[19] = "Le fichier suivant n'a pas pu être écrit\u00a0:\n%s";
  t[20] = "Le disque est plein. Le fichier suivant n'a pas pu être écrit\u00a0:\n%s";
  t[21] = "Le fichier suivant n'a pas été installé correctement (taille ou somme de contrôle)\u00a0:\n%s";
  t[22] = "Accès refusé. Le fichier suivant n'a pas pu être remplacé\u00a0:\n%s";
  t[28] = "Veuillez insérer le disque numéro %d.";
  t[29] =
      "%s\n\nLe fichier installé est plus récent que le fichier à installer.\n\n"
      "Voulez-vous quand même remplacer la version installée\u00a0?";
  t[30] =
      "%s\n\nCe fichier existe dans une autre langue que le fichier à installer.\n\n"
      "Voulez-vous quand même remplacer la version installée\u00a0?";
  t[31] = "Ce fichier contient des données non valides.";
  t[32] = "Erreur de données dans le fichier suivant\u00a0:\n%s\n\nVoulez-vous quand même continuer\u00a0?";
  t[33] = "Voulez-vous lancer %s\u00a0?";
  t[34] = "Voulez-vous afficher %s\u00a0?";
  t[35] = "Impossible d'installer ce programme\u00a0: un fichier requis est absent.";
  // The same nine numbers as in the English list; both lists have to change together.
  for (int n : {2, 3, 8, 9, 23, 24, 25, 26, 27})
    t[n] = "L'installation n'a pas pu être terminée (erreur " + std::to_string(n) + ").";
  return t;
}

// The German counterpart, with the same size and numbering. Umlauts and ß are all part of
// Windows-1252, so these texts convert without falling back to UTF-8.
std::vector<std::string> general_german() {
  std::vector<std::string> t(36);
  t[1] = "Bitte wählen Sie einen Ordner";
  t[4] = "Überprüfung...";
  t[5] = "Ungültiger Ordner.";
  t[6] = "Der Zielordner existiert nicht. Soll er angelegt werden?";
  t[7] = "Eine oder mehrere Dateien sind schreibgeschützt. Sollen sie trotzdem überschrieben werden?";
  t[10] = "Die folgende Datei wird verwendet:\n%s\n\nBitte schließen Sie das Programm, das sie verwendet, und "
          "versuchen Sie es erneut.";
  t[11] = "Im Zielordner ist nicht genügend Speicherplatz frei. Wollen Sie es trotzdem versuchen?";
  t[12] = "Es ist nicht genügend Arbeitsspeicher frei, um die Installation fortzusetzen.";
  t[13] =
      "Die Installation ist nicht abgeschlossen.\nWenn Sie jetzt abbrechen, wird das Programm nicht "
      "installiert.\nWollen Sie wirklich abbrechen?";
  t[14] = "Das Setup ist nicht abgeschlossen. Wenn Sie es jetzt beenden, wird das Programm nicht "
          "installiert.\n\nSetup beenden?";
  t[15] = "Das Setup hat die Installation nicht abgeschlossen.";
  t[16] = "Die folgende Datei konnte nicht geöffnet werden:\n%s";
  t[17] = "Die folgende temporäre Datei konnte nicht angelegt werden:\n%s";
  t[18] = "Die folgende Datei konnte nicht gelesen werden:\n%s";
  t[19] = "Die folgende Datei konnte nicht geschrieben werden:\n%s";
  t[20] = "Der Datenträger ist voll. Die folgende Datei konnte nicht geschrieben werden:\n%s";
  t[21] = "Die folgende Datei wurde nicht richtig installiert (Größe oder Prüfsumme falsch):\n%s";
  t[22] = "Zugriff verweigert. Die folgende Datei konnte nicht ersetzt werden:\n%s";
  t[28] = "Bitte legen Sie Datenträger Nummer %d ein.";
  t[29] =
      "%s\n\nDie installierte Datei ist neuer als die zu installierende.\n\n"
      "Wollen Sie die installierte Version trotzdem überschreiben?";
  t[30] =
      "%s\n\nDiese Datei existiert in einer anderen Sprache als die zu installierende.\n\n"
      "Wollen Sie die installierte Version trotzdem überschreiben?";
  t[31] = "Diese Datei enthält ungültige Daten.";
  t[32] = "Datenfehler in der folgenden Datei:\n%s\n\nWollen Sie trotzdem fortfahren?";
  t[33] = "Wollen Sie %s ausführen?";
  t[34] = "Wollen Sie %s anzeigen?";
  t[35] = "Dieses Programm kann nicht installiert werden, eine benötigte Datei fehlt.";
  // Fills the numbers without a wording of their own, as in the other two languages; 27 becomes
  // "(Fehler 27)".
  for (int n : {2, 3, 8, 9, 23, 24, 25, 26, 27})
    t[n] = "Die Installation konnte nicht abgeschlossen werden (Fehler " + std::to_string(n) + ").";
  return t;
}

// Returns the texts of one group, with the position in the list as the text's number. p is not the
// real name but the marker, which finish() replaces later. Adjacent literals without a comma
// between them are joined into one text, so a comma lost or added by mistake shifts every later
// number of the group.
std::vector<std::string> pages_english(int page_type, const std::string& p) {
  switch (page_type) {
    case 0:
      return {"Welcome", "Welcome to the setup of " + p + ".",
              heading("Welcome to the setup of " + p) + "This wizard installs " + p +
                  " on your computer.\n\nIt is recommended that you close all other programs before you "
                  "continue.\n\nClick Next to continue, or Exit to leave the setup."};
    case 1:
      // The empty strings keep the places of texts 3 and 4, so that the closing sentence stays
      // number 5.
      return {"Information", "Please read the following information.",
              "Please read the following important information before you continue.", "", "",
              "When you are ready to continue, click Next."};
    case 2:
      return {"Licence Agreement", "Please read the licence agreement.",
              "Please read the following licence agreement. You must accept its terms to continue.", "",
              "I &accept the terms of the licence agreement", "I &do not accept the terms of the licence agreement"};
    case 3:
      // Nine texts, 0 to 8. Numbers 3 and 5 are empty, and "%d" in the last one takes the amount
      // of space. The two labels before it stay separate from the number, so the amount can be
      // formatted on its own.
      return {"Destination Folder", "Where should " + p + " be installed?",
              "The setup will install " + p + " into the following folder. To install it elsewhere, click "
              "\"...\" and choose another folder.",
              "", "Click Next to continue.", "", "Disk space needed:", "Available disk space:", "%d MB"};
    case 4:
      // "Start" here is the caption of button 3 in group 8. The page texts name the buttons by
      // their captions, so a caption that is renamed has to be renamed in these sentences as well.
      return {"Ready to Install", "The setup is ready to install " + p + ".",
              "Click Start to install the program into this folder:", "%s"};
    case 5:
      return {"Installing", "Please wait while " + p + " is being installed.", "File:", "",
              "Downloading files, please wait."};
    // Eleven texts, 0 to 10. Number 2 is the page after success and number 5 the one after a
    // failure, where "%s" takes the reason. Numbers 3 and 4 are empty and only hold their places.
    case 6:
      // 6/9 stays empty: a text there would ask for a restart after every installation.
      return {"Setup Complete", p + " has been installed.",
              heading("Completing the setup of " + p) + "The setup has installed " + p +
                  " on your computer.\n\nClick Exit to close the wizard.",
              "", "",
              heading("The setup was not completed") + "The installation could not be completed:\n%s",
              "&Launch " + p, "&Run " + p + " now",
              "You need to restart Windows so that all installed options can take effect. Click 'Restart' "
              "if you want to restart Windows immediately.",
              "",
              "Files are in use by running programs. You have to close these programs and restart them so "
              "that all the changes can take effect."};
    case 7: return general_english();
    // The button captions shared by the pages. '&' marks the letter that works with the Alt key,
    // and no letter is used twice within the list: B, N, x, S, F, C, R. That is why Exit uses its
    // x. A new caption needs a letter that is still free.
    case 8: return {"< &Back", "&Next >", "E&xit", "&Start", "&Finish", "&Cancel", "&Restart"};
    case 10:
      return {"Select Version", "Which version do you want to install?",
              "Please select the version of " + p + " to install:"};
    case 13:
      return {"Language", "Select the language of the setup.", "Please select your language:"};
  }
  // Groups without default texts, such as 9, 11 and 12, end here with an empty list, which is not
  // an error.
  return {};
}

// The same groups with the same number of texts as pages_english(). Empty strings stand at the
// same positions, since the texts are found by number whatever the language.
std::vector<std::string> pages_french(int page_type, const std::string& p) {
  switch (page_type) {
    case 0:
      return {"Bienvenue", "Bienvenue dans l'installation de " + p + ".",
              heading("Bienvenue dans l'installation de " + p) + "Cet assistant installe " + p +
                  " sur votre ordinateur.\n\nNous vous recommandons de fermer tous les autres programmes "
                  "avant de continuer.\n\nCliquez sur Suivant pour continuer ou sur Quitter pour abandonner."};
    case 1:
      return {"Informations", "Veuillez lire les informations suivantes.",
              "Veuillez lire les informations importantes qui suivent avant de continuer.", "", "",
              "Lorsque vous êtes prêt à continuer, cliquez sur Suivant."};
    case 2:
      return {"Contrat de licence", "Veuillez lire le contrat de licence.",
              "Veuillez lire le contrat de licence suivant. Vous devez en accepter les termes pour continuer.",
              "", "J'accepte les &termes du contrat de licence", "Je &refuse les termes du contrat de licence"};
    case 3:
      // The quotation marks « and » are in Windows-1252 too. The no-break spaces inside them keep
      // the three dots on the same line as their marks.
      return {"Dossier de destination", "Où voulez-vous installer " + p + "\u00a0?",
              "L'assistant va installer " + p + " dans le dossier suivant. Pour l'installer ailleurs, "
              "cliquez sur «\u00a0...\u00a0» et choisissez un autre dossier.",
              "", "Cliquez sur Suivant pour continuer.", "", "Espace disque requis\u00a0:",
              "Espace disque disponible\u00a0:", "%d Mo"};
    case 4:
      // Names button 3 by its French caption, "Installer", where the English page says "Start".
      return {"Prêt à installer", "L'assistant est prêt à installer " + p + ".",
              "Cliquez sur Installer pour installer le programme dans ce dossier\u00a0:", "%s"};
    case 5:
      return {"Installation", "Veuillez patienter pendant l'installation de " + p + ".", "Fichier\u00a0:", "",
              "Téléchargement des fichiers, veuillez patienter."};
    case 6:
      // Number 9 is empty here for the same reason as in the English list, and it has to stay
      // empty in every language. It is the string between the restart text (8) and the one about
      // files in use (10).
      return {"Installation terminée", p + " a été installé.",
              heading("Fin de l'installation de " + p) + "L'assistant a installé " + p +
                  " sur votre ordinateur.\n\nCliquez sur Quitter pour fermer l'assistant.",
              "", "",
              heading("L'installation n'est pas terminée") + "L'installation n'a pas pu être menée à son terme\u00a0:\n%s",
              "&Lancer " + p, "&Exécuter " + p + " maintenant",
              "Vous devez redémarrer Windows pour que toutes les options installées prennent effet. Cliquez "
              "sur «\u00a0Redémarrer\u00a0» pour redémarrer Windows maintenant.",
              "",
              "Des fichiers sont utilisés par des programmes en cours d'exécution. Fermez ces programmes et "
              "relancez-les pour que toutes les modifications prennent effet."};
    case 7: return general_french();
    case 8:
      // The marked letters P, S, Q, I, T, A and R differ from one another, so each button can be
      // reached by its own key.
      return {"< &Précédent", "&Suivant >", "&Quitter", "&Installer", "&Terminer", "&Annuler", "&Redémarrer"};
    case 10:
      return {"Choix de la version", "Quelle version voulez-vous installer\u00a0?",
              "Veuillez choisir la version de " + p + " à installer\u00a0:"};
    case 13:
      return {"Langue", "Choisissez la langue de l'installation.", "Veuillez choisir votre langue\u00a0:"};
  }
  return {};
}

// The German texts, again with the groups and positions of pages_english(). Some sentences are
// split over more literals because they are longer, but the number of texts is the same.
std::vector<std::string> pages_german(int page_type, const std::string& p) {
  switch (page_type) {
    case 0:
      return {"Willkommen", "Willkommen beim Setup von " + p + ".",
              heading("Willkommen beim Setup von " + p) + "Dieser Assistent installiert " + p +
                  " auf Ihrem Computer.\n\nSie sollten alle anderen Programme beenden, bevor Sie "
                  "fortfahren.\n\nKlicken Sie auf Weiter, um fortzufahren, oder auf Beenden, um das Setup zu "
                  "verlassen."};
    case 1:
      return {"Informationen", "Bitte lesen Sie die folgenden Informationen.",
              "Bitte lesen Sie die folgenden wichtigen Informationen, bevor Sie fortfahren.", "", "",
              "Klicken Sie auf Weiter, wenn Sie bereit sind fortzufahren."};
    case 2:
      return {"Lizenzvereinbarung", "Bitte lesen Sie die Lizenzvereinbarung.",
              "Bitte lesen Sie die folgende Lizenzvereinbarung. Sie müssen ihre Bedingungen annehmen, um "
              "fortzufahren.",
              "", "Ich &akzeptiere die Bedingungen der Lizenzvereinbarung",
              "Ich &lehne die Bedingungen der Lizenzvereinbarung ab"};
    case 3:
      // The quotation marks „ and “ are typographic characters, not the ASCII one, so they need no
      // backslash in the literal. Windows-1252 has both, which the conversion in finish() depends
      // on.
      return {"Zielordner", "Wohin soll " + p + " installiert werden?",
              "Das Setup installiert " + p + " in den folgenden Ordner. Um es in einen anderen Ordner zu "
              "installieren, klicken Sie auf „...“ und wählen Sie einen anderen Ordner.",
              "", "Klicken Sie auf Weiter, um fortzufahren.", "", "Benötigter Speicherplatz:",
              "Verfügbarer Speicherplatz:", "%d MB"};
    case 4:
      return {"Bereit zur Installation", "Das Setup ist bereit, " + p + " zu installieren.",
              "Klicken Sie auf Installieren, um das Programm in diesen Ordner zu installieren:", "%s"};
    case 5:
      return {"Installation", "Bitte warten Sie, während " + p + " installiert wird.", "Datei:", "",
              "Dateien werden heruntergeladen, bitte warten."};
    case 6:
      // In numbers 6 and 7 the product's name comes first, because the German verb follows it:
      // "Foo &starten" where English has "&Launch Foo". finish() replaces the marker wherever it
      // stands, so each language is free to place the name.
      return {"Setup abgeschlossen", p + " wurde installiert.",
              heading("Setup von " + p + " abgeschlossen") + "Das Setup hat " + p +
                  " auf Ihrem Computer installiert.\n\nKlicken Sie auf Beenden, um den Assistenten zu schließen.",
              "", "",
              heading("Das Setup wurde nicht abgeschlossen") +
                  "Die Installation konnte nicht abgeschlossen werden:\n%s",
              p + " &starten", p + " jetzt &ausführen",
              "Sie müssen Windows neu starten, damit alle installierten Optionen wirksam werden. Klicken Sie "
              "auf „Neu starten“, um Windows sofort neu zu starten.",
              "",
              "Dateien werden von laufenden Programmen verwendet. Sie müssen diese Programme beenden und neu "
              "starten, damit alle Änderungen wirksam werden."};
    case 7: return general_german();
    case 8:
      // "Abbrechen" marks its c, because B already belongs to "Beenden" and A, though free here,
      // is used on the licence page for accepting the terms.
      return {"< &Zurück", "&Weiter >", "&Beenden", "&Installieren", "&Fertig stellen", "Abbre&chen",
              "&Neu starten"};
    case 10:
      return {"Version wählen", "Welche Version möchten Sie installieren?",
              "Bitte wählen Sie die Version von " + p + ", die installiert werden soll:"};
    case 13:
      return {"Sprache", "Wählen Sie die Sprache des Setups.", "Bitte wählen Sie Ihre Sprache:"};
  }
  return {};
}

}  // namespace

// Picks the language from a display name that begins with "#Lang=" and a hexadecimal language
// identifier. Anything else falls back to English: a name without the tag, one shorter than the
// tag, a tag in other letter case, or a language with no texts here.
TextLanguage text_language(const std::string& display_name) {
  static const char kTag[] = "#Lang=";
  if (display_name.compare(0, sizeof kTag - 1, kTag) != 0) return TextLanguage::English;
  // sizeof counts the terminating zero, so the number starts 6 characters in. strtoul() stops at
  // the first character that is not a hex digit, which leaves any further identifiers unread. With
  // no digits at all it returns 0, and that ends as English.
  unsigned long id = std::strtoul(display_name.c_str() + sizeof kTag - 1, nullptr, 16);
  // The low ten bits hold the language and the bits above them the regional variant, so variants
  // share one set of texts: 0x040C (France) and 0x0C0C (Canada) both give 0x0C, while 0x0407 and
  // 0x0807 both give 0x07.
  switch (id & 0x3FF) {  // the primary language of the first identifier
    case 0x07: return TextLanguage::German;
    case 0x0C: return TextLanguage::French;
  }
  return TextLanguage::English;
}

// Builds a group in two steps: the page function writes the texts around the marker, then finish()
// converts them and puts in the product. For the product "Foo", text 1 of English group 0 goes
// from "Welcome to the setup of \x01." to "Welcome to the setup of Foo.". An unknown group gives
// an empty list.
std::vector<std::string> default_texts(int group, const std::string& product, const std::string& title,
                                       TextLanguage language) {
  std::vector<std::string> t;
  switch (language) {
    case TextLanguage::English: t = pages_english(group, kProduct); break;
    case TextLanguage::French: t = pages_french(group, kProduct); break;
    case TextLanguage::German: t = pages_german(group, kProduct); break;
  }
  t = finish(t, product);
  // Set after finish(), so the title is taken exactly as given: it is not converted, and a marker
  // byte in it is not replaced. Like the product, it must already be in the final encoding. Group
  // 7 has 36 entries in every language, so entry 0 exists.
  if (group == 7) t[0] = title;
  return t;
}

std::string default_product_name(TextLanguage language) {
  switch (language) {
    case TextLanguage::French: return "le programme";
    case TextLanguage::German: return "das Programm";
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enumeration.
    case TextLanguage::English: break;
  }
  return "the program";
}

}  // namespace mkt
