<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>PaperPrinterOptions</name>
    <message>
        <source>Paper Options</source>
        <translation>Opzioni carta</translation>
    </message>
    <message>
        <source>Paper size:</source>
        <translation>Formato carta:</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientamento</translation>
    </message>
    <message>
        <source>Printer Options</source>
        <translation>Opzioni stampante</translation>
    </message>
    <message>
        <source>Copies: </source>
        <translation>Copie: </translation>
    </message>
    <message>
        <source>Printer: </source>
        <translation>Stampante: </translation>
    </message>
    <message>
        <source>Scale:</source>
        <translation>Scala:</translation>
    </message>
</context>
<context>
    <name>vl::ActualSizeZoom</name>
    <message>
        <source>Actual size</source>
        <translation>Scala 1:1</translation>
    </message>
    <message>
        <source>Actual size (Ctrl+1)</source>
        <translation>Scala 1:1 (Ctrl+1)</translation>
    </message>
    <message>
        <source>Calibrate screen…</source>
        <translation>Calibra lo schermo…</translation>
    </message>
    <message>
        <source>Project…</source>
        <translation>Proietta…</translation>
    </message>
    <message>
        <source>Project this page onto the cutting table</source>
        <translation>Proietta questa pagina sul tavolo da taglio</translation>
    </message>
</context>
<context>
    <name>vl::AppFooter</name>
    <message>
        <source>© 2026 Vellmora. All rights reserved.</source>
        <translation>© 2026 Vellmora. Tutti i diritti riservati.</translation>
    </message>
    <message>
        <source>Help &amp; FAQs</source>
        <translation>Aiuto e domande frequenti</translation>
    </message>
    <message>
        <source>Help &amp;&amp; FAQs</source>
        <translation>Aiuto e domande frequenti</translation>
    </message>
    <message>
        <source>Copy diagnostics</source>
        <translation>Copia la diagnostica</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Lingua</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Lingua del sistema</translation>
    </message>
    <message>
        <source>The new language is used the next time you start Vellmora Lumaret.</source>
        <translation>La nuova lingua sarà usata al prossimo avvio di Vellmora Lumaret.</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Versione: </translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>ID del dispositivo</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>vl::BookmarkPanel</name>
    <message>
        <source>NAVIGATION</source>
        <translation>NAVIGAZIONE</translation>
    </message>
</context>
<context>
    <name>vl::BookmarkRow</name>
    <message>
        <source>Collapse</source>
        <translation>Comprimi</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>Espandi</translation>
    </message>
    <message>
        <source>Collapse %1</source>
        <translation>Comprimi %1</translation>
    </message>
    <message>
        <source>Expand %1</source>
        <translation>Espandi %1</translation>
    </message>
</context>
<context>
    <name>vl::CalibrationSheet</name>
    <message>
        <source>Enter what the %1 ruler measures from its 0 mark to its %2 mark, in %3.</source>
        <translation>Inserisci quanto misura il righello %1 dalla tacca 0 alla tacca %2, in %3.</translation>
    </message>
    <message>
        <source>Units are set to %1: measure the %2 ruler (%3) in %1.</source>
        <translation>L&apos;unità scelta è %1: misura il righello %2 (%3) in %1.</translation>
    </message>
    <message>
        <source>“%1” is not a length. %2</source>
        <translation>“%1” non è una lunghezza. %2</translation>
    </message>
    <message>
        <source>The %1 ruler cannot measure %2. %3</source>
        <translation>Il righello %1 non può misurare %2. %3</translation>
    </message>
    <message>
        <source>%1 %2 looks like a measurement in %3. Units are set to %4: measure the %5 ruler (%6) in %4.</source>
        <translation>%1 %2 sembra una misura in %3. L&apos;unità scelta è %4: misura il righello %5 (%6) in %4.</translation>
    </message>
    <message>
        <source>The %1 ruler is %2 long; %3 %4 cannot be its length. %5</source>
        <translation>Il righello %1 è lungo %2; %3 %4 non può essere la sua lunghezza. %5</translation>
    </message>
    <message>
        <source>horizontal</source>
        <translation>orizzontale</translation>
    </message>
    <message>
        <source>vertical</source>
        <translation>verticale</translation>
    </message>
</context>
<context>
    <name>vl::Diagnostics</name>
    <message>
        <source>Diagnostics copied: paste them into your e-mail to support.</source>
        <translation>Diagnostica copiata: incollala nell&apos;e-mail all&apos;assistenza.</translation>
    </message>
</context>
<context>
    <name>vl::DocumentCard</name>
    <message>
        <source>Open</source>
        <translation>Apri</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Scarica</translation>
    </message>
    <message>
        <source>on this computer</source>
        <translation>su questo computer</translation>
    </message>
    <message>
        <source>downloading</source>
        <translation>download in corso</translation>
    </message>
    <message>
        <source>update available</source>
        <translation>aggiornamento disponibile</translation>
    </message>
    <message>
        <source>not downloaded</source>
        <translation>non scaricato</translation>
    </message>
    <message>
        <source>Press Enter to open</source>
        <translation>Premi Invio per aprire</translation>
    </message>
    <message>
        <source>Press Enter to update</source>
        <translation>Premi Invio per aggiornare</translation>
    </message>
    <message>
        <source>Press Enter to download</source>
        <translation>Premi Invio per scaricare</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aggiorna</translation>
    </message>
</context>
<context>
    <name>vl::DocumentGrid</name>
    <message>
        <source>Patterns</source>
        <translation>Cartamodelli</translation>
    </message>
</context>
<context>
    <name>vl::DocumentListPage</name>
    <message>
        <source>Offline — showing the patterns on this computer.</source>
        <translation>Non in linea — sono mostrati i cartamodelli di questo computer.</translation>
    </message>
    <message>
        <source>Downloading needs the server: you are offline. Press Retry in the bar once you are connected.</source>
        <translation>Per scaricare serve il server: non sei in linea. Premi Riprova nella barra quando sei di nuovo in linea.</translation>
    </message>
    <message>
        <source>My Personal Vellmora Library</source>
        <translation>La mia libreria Vellmora</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message>
        <source>Error loading documents</source>
        <translation>Errore nel caricamento dei documenti</translation>
    </message>
    <message>
        <source>No documents available</source>
        <translation>Nessun documento disponibile</translation>
    </message>
    <message>
        <source>No patterns match.</source>
        <translation>Nessun cartamodello corrisponde.</translation>
    </message>
    <message>
        <source>Show all patterns</source>
        <translation>Mostra tutti i cartamodelli</translation>
    </message>
    <message>
        <source>Offline — trying to reach the server...</source>
        <translation>Non in linea — tentativo di contattare il server...</translation>
    </message>
    <message>
        <source>The server still cannot be reached.</source>
        <translation>Il server non è ancora raggiungibile.</translation>
    </message>
    <message>
        <source>Your sign-in could not be removed from the system&apos;s keyring. It will be removed the next time you start the application.</source>
        <translation>Non è stato possibile togliere l&apos;accesso dal portachiavi del sistema. Sarà tolto al prossimo avvio dell&apos;applicazione.</translation>
    </message>
</context>
<context>
    <name>vl::FindBar</name>
    <message>
        <source>Find in document</source>
        <translation>Cerca nel documento</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>Risultato precedente</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>Risultato successivo</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Nessun risultato</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Ricerca...</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 di %2</translation>
    </message>
</context>
<context>
    <name>vl::HeaderBar</name>
    <message>
        <source>Back</source>
        <translation>Indietro</translation>
    </message>
</context>
<context>
    <name>vl::LayerPanel</name>
    <message>
        <source>LAYERS</source>
        <translation>LIVELLI</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tutti</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nessuno</translation>
    </message>
    <message>
        <source>(unnamed)</source>
        <translation>(senza nome)</translation>
    </message>
    <message>
        <source> (locked)</source>
        <translation> (bloccato)</translation>
    </message>
    <message>
        <source>This layer is locked by the document</source>
        <translation>Questo livello è bloccato dal documento</translation>
    </message>
    <message>
        <source>Shown alone: turns off %1</source>
        <translation>Mostrato da solo: spegne %1</translation>
    </message>
    <message>
        <source>Show every layer</source>
        <translation>Mostra tutti i livelli</translation>
    </message>
    <message>
        <source>Hide every layer</source>
        <translation>Nascondi tutti i livelli</translation>
    </message>
</context>
<context>
    <name>vl::LengthUnit</name>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>pollici</translation>
    </message>
    <message>
        <source>Centimetres</source>
        <translation>Centimetri</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Pollici</translation>
    </message>
</context>
<context>
    <name>vl::LibraryQuery</name>
    <message>
        <source>As listed by the shop</source>
        <translation>Come nel negozio</translation>
    </message>
    <message>
        <source>Title A–Z</source>
        <translation>Titolo A–Z</translation>
    </message>
    <message>
        <source>Recently opened</source>
        <translation>Aperti di recente</translation>
    </message>
    <message>
        <source>Updates first</source>
        <translation>Prima gli aggiornamenti</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tutti</translation>
    </message>
    <message>
        <source>On this computer</source>
        <translation>Su questo computer</translation>
    </message>
    <message>
        <source>Updates available</source>
        <translation>Aggiornamenti disponibili</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 di %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 patterns</source>
        <translation>
            <numerusform>%1 cartamodello</numerusform>
            <numerusform>%1 cartamodelli</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>vl::LibraryToolbar</name>
    <message>
        <source>Search by title</source>
        <translation>Cerca per titolo</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Cerca</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Cancella la ricerca</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation>Ordina per</translation>
    </message>
</context>
<context>
    <name>vl::LoginPage</name>
    <message>
        <source>Something doesn&apos;t seem right.
We were expecting a different answer.</source>
        <translation>Qualcosa non va.
Ci aspettavamo una risposta diversa.</translation>
    </message>
    <message>
        <source>EMAIL</source>
        <translation>EMAIL</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>PASSWORD</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Accedi</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>Reimposta la password</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostra la password</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Nascondi la password</translation>
    </message>
    <message>
        <source>Please enter your email.</source>
        <translation>Inserisci la tua email.</translation>
    </message>
    <message>
        <source>Please enter a valid email address.</source>
        <translation>Inserisci un indirizzo email valido.</translation>
    </message>
    <message>
        <source>Internal server error. Please try again later. If the problem persists, contact support.</source>
        <translation>Errore interno del server. Riprova più tardi. Se il problema continua, contatta l&apos;assistenza.</translation>
    </message>
    <message>
        <source>Errore di rete: </source>
        <translation>Errore di rete: </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Incorrect Username or Password</source>
        <translation>Nome utente o password errati</translation>
    </message>
    <message>
        <source>The username or password you entered is incorrect. Please try again.
If you&apos;ve forgotten your login details, you can reset your password here.</source>
        <translation>Il nome utente o la password inseriti non sono corretti. Riprova.
Se hai dimenticato i dati di accesso, puoi reimpostare la password qui.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Account Locked</source>
        <translation>Account bloccato</translation>
    </message>
    <message>
        <source>For your security, your account has been locked after several unsuccessful sign-in attempts.
Please contact me at %1, and I&apos;ll be happy to unlock it for you.</source>
        <translation>Per la tua sicurezza, il tuo account è stato bloccato dopo diversi tentativi di accesso non riusciti.
Scrivimi a %1 e lo sbloccherò volentieri.</translation>
    </message>
    <message>
        <source>Email Brevant</source>
        <translation>Scrivi a Brevant</translation>
    </message>
</context>
<context>
    <name>vl::Message</name>
    <message>
        <source>Exception: </source>
        <translation>Errore: </translation>
    </message>
    <message>
        <source>Unable to create the documents folder %1</source>
        <translation>Impossibile creare la cartella dei documenti %1</translation>
    </message>
    <message>
        <source>Missing download URL</source>
        <translation>Manca l&apos;indirizzo di download</translation>
    </message>
    <message>
        <source>Invalid download URL</source>
        <translation>Indirizzo di download non valido</translation>
    </message>
    <message>
        <source>The server offered the download over an insecure connection (not https); nothing was downloaded</source>
        <translation>Il server ha offerto il download su una connessione non sicura (non https); non è stato scaricato nulla</translation>
    </message>
    <message>
        <source>Unable to write file: %1</source>
        <translation>Impossibile scrivere il file: %1</translation>
    </message>
    <message>
        <source>HTTP error during download: %1</source>
        <translation>Errore HTTP durante il download: %1</translation>
    </message>
    <message>
        <source>Incomplete download: received %1 of %2 bytes</source>
        <translation>Download incompleto: ricevuti %1 byte su %2</translation>
    </message>
    <message>
        <source>Unable to write file: flushing to disk failed</source>
        <translation>Impossibile scrivere il file: la scrittura su disco non è riuscita</translation>
    </message>
    <message>
        <source>Unable to read the documents folder: %1</source>
        <translation>Impossibile leggere la cartella dei documenti: %1</translation>
    </message>
    <message>
        <source>Cannot read the document file: %1</source>
        <translation>Impossibile leggere il file del documento: %1</translation>
    </message>
    <message>
        <source>The file is not a readable PDF document (%1)</source>
        <translation>Il file non è un documento PDF leggibile (%1)</translation>
    </message>
    <message>
        <source>This page&apos;s content unpacks to more than %1 MB, too much to read safely</source>
        <translation>Il contenuto di questa pagina supera %1 MB una volta decompresso: troppo per leggerlo in sicurezza</translation>
    </message>
    <message>
        <source>PDF error: %1</source>
        <translation>Errore PDF: %1</translation>
    </message>
    <message>
        <source>The scale check sheet does not fit inside the printable area of %1.</source>
        <translation>Il foglio di controllo della scala non sta nell&apos;area stampabile di %1.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Impossibile scrivere %1: %2</translation>
    </message>
    <message>
        <source>A difference this large usually means the printer is set to fit the page. Check its scaling setting and print the sheet again.</source>
        <translation>Una differenza così grande di solito significa che la stampante adatta alla pagina. Controlla la sua impostazione di scala e stampa di nuovo il foglio.</translation>
    </message>
    <message>
        <source>No print service is available</source>
        <translation>Nessun servizio di stampa disponibile</translation>
    </message>
    <message>
        <source>Cropped document not found!</source>
        <translation>Documento ritagliato non trovato!</translation>
    </message>
    <message>
        <source>Print job sent!</source>
        <translation>Stampa inviata!</translation>
    </message>
    <message>
        <source>Error during printing: </source>
        <translation>Errore durante la stampa: </translation>
    </message>
    <message>
        <source>The number of copies must be at least 1</source>
        <translation>Il numero di copie deve essere almeno 1</translation>
    </message>
    <message>
        <source>The page has no size</source>
        <translation>La pagina non ha dimensioni</translation>
    </message>
    <message>
        <source>The paper size must be a positive number</source>
        <translation>Il formato della carta deve essere un numero positivo</translation>
    </message>
    <message>
        <source>The overlap must be between 0 and 2 inches</source>
        <translation>La sovrapposizione deve essere tra 0 e 2 pollici</translation>
    </message>
    <message>
        <source>The margins must not be negative</source>
        <translation>I margini non possono essere negativi</translation>
    </message>
    <message>
        <source>The margins and the overlap leave no room on the paper</source>
        <translation>I margini e la sovrapposizione non lasciano spazio sul foglio</translation>
    </message>
    <message>
        <source>The region must lie within the page</source>
        <translation>La zona deve stare dentro la pagina</translation>
    </message>
    <message>
        <source>This would need more than %1 sheets of this paper. Choose a smaller region to print.</source>
        <translation>Servirebbero più di %1 fogli di questa carta. Scegli una zona più piccola da stampare.</translation>
    </message>
    <message>
        <source>No sheet is chosen</source>
        <translation>Nessun foglio scelto</translation>
    </message>
    <message>
        <source>The document has no page %1</source>
        <translation>Il documento non ha la pagina %1</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder: %1</source>
        <translation>Impossibile creare una cartella temporanea: %1</translation>
    </message>
    <message>
        <source>Token not found. Please login.</source>
        <translation>Sessione non trovata. Accedi di nuovo.</translation>
    </message>
    <message>
        <source>Error retrieving documents: %1</source>
        <translation>Errore nel recupero dei documenti: %1</translation>
    </message>
    <message>
        <source>Invalid document identifier</source>
        <translation>Identificativo del documento non valido</translation>
    </message>
    <message>
        <source>Error retrieving document: %1</source>
        <translation>Errore nel recupero del documento: %1</translation>
    </message>
    <message>
        <source>Unexpected answer from the server: &quot;documents&quot; is not a list</source>
        <translation>Risposta inattesa dal server: &quot;documents&quot; non è un elenco</translation>
    </message>
    <message>
        <source>Unexpected answer from the server: an entry of &quot;documents&quot; is not an object</source>
        <translation>Risposta inattesa dal server: una voce di &quot;documents&quot; non è un oggetto</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not valid JSON (%1 at offset %2)</source>
        <translation>La risposta del server non è JSON valido (%1 alla posizione %2)</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a JSON object</source>
        <translation>La risposta del server non è un oggetto JSON</translation>
    </message>
    <message>
        <source>The server did not answer within %1</source>
        <translation>Il server non ha risposto entro %1</translation>
    </message>
    <message>
        <source>Scale check sheet sent to %1.</source>
        <translation>Foglio di controllo della scala inviato a %1.</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>File non trovato: %1</translation>
    </message>
</context>
<context>
    <name>vl::NavigationStack</name>
    <message>
        <source>Page not found: </source>
        <translation>Pagina non trovata: </translation>
    </message>
</context>
<context>
    <name>vl::PageRange</name>
    <message>
        <source>Page numbers must be 1 or greater.</source>
        <translation>I numeri di pagina devono essere 1 o più.</translation>
    </message>
    <message>
        <source>The starting page must be before or the same as the ending page.</source>
        <translation>La pagina iniziale deve precedere la pagina finale o coincidere con essa.</translation>
    </message>
    <message>
        <source>Ending page exceeds document length (%1 pages).</source>
        <translation>La pagina finale supera la lunghezza del documento (%1 pagine).</translation>
    </message>
    <message>
        <source>Please select 10 pages at a time.</source>
        <translation>Seleziona al massimo 10 pagine alla volta.</translation>
    </message>
</context>
<context>
    <name>vl::PdfPageView</name>
    <message>
        <source>Drawing page...</source>
        <translation>Disegno della pagina...</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Pagina</translation>
    </message>
</context>
<context>
    <name>vl::PdfPreviewPage</name>
    <message>
        <source>The document file was not found.</source>
        <translation>Il file del documento non è stato trovato.</translation>
    </message>
    <message>
        <source>The file is not a valid PDF document or is damaged.</source>
        <translation>Il file non è un documento PDF valido o è danneggiato.</translation>
    </message>
    <message>
        <source>The document is protected by a password.</source>
        <translation>Il documento è protetto da password.</translation>
    </message>
    <message>
        <source>The document uses an unsupported security scheme.</source>
        <translation>Il documento usa una protezione non supportata.</translation>
    </message>
    <message>
        <source>The document could not be read.</source>
        <translation>Impossibile leggere il documento.</translation>
    </message>
    <message>
        <source>The chosen layers cannot be shown</source>
        <translation>Impossibile mostrare i livelli scelti</translation>
    </message>
    <message>
        <source>Errore nel caricamento del documento</source>
        <translation>Errore nel caricamento del documento</translation>
    </message>
    <message>
        <source>No document loaded!</source>
        <translation>Nessun documento caricato!</translation>
    </message>
    <message>
        <source>Error generating temporary document!</source>
        <translation>Errore nella creazione del documento temporaneo!</translation>
    </message>
    <message>
        <source>Impossibile aprire la stampa multipagina</source>
        <translation>Impossibile aprire la stampa multipagina</translation>
    </message>
    <message>
        <source>The tiled print could not be opened</source>
        <translation>Impossibile aprire la stampa a fogli</translation>
    </message>
    <message>
        <source>No document loaded</source>
        <translation>Nessun documento caricato</translation>
    </message>
    <message>
        <source>The document could not be opened.
</source>
        <translation>Impossibile aprire il documento.
</translation>
    </message>
    <message>
        <source>Loading document...</source>
        <translation>Caricamento del documento...</translation>
    </message>
    <message>
        <source>Viewer</source>
        <translation>Visualizzatore</translation>
    </message>
</context>
<context>
    <name>vl::PrintAreaSelection</name>
    <message>
        <source>Your selection would fit better in Landscape.</source>
        <translation>La tua selezione starebbe meglio in orizzontale.</translation>
    </message>
    <message>
        <source>Your selection would fit better in Portrait.</source>
        <translation>La tua selezione starebbe meglio in verticale.</translation>
    </message>
</context>
<context>
    <name>vl::PrintPreviewMultiplePage</name>
    <message>
        <source>Exception: unknown error</source>
        <translation>Errore: errore sconosciuto</translation>
    </message>
    <message>
        <source>No preview for these pages.</source>
        <translation>Nessuna anteprima per queste pagine.</translation>
    </message>
    <message>
        <source>Print Options</source>
        <translation>Opzioni di stampa</translation>
    </message>
    <message>
        <source>Paper size:</source>
        <translation>Formato carta:</translation>
    </message>
    <message>
        <source>Printer: </source>
        <translation>Stampante: </translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pagine:</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Da</translation>
    </message>
    <message>
        <source>To</source>
        <translation>A</translation>
    </message>
    <message>
        <source>Scale:</source>
        <translation>Scala:</translation>
    </message>
    <message>
        <source>Units:</source>
        <translation>Unità:</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Stampa</translation>
    </message>
    <message>
        <source>These pages could not be prepared: </source>
        <translation>Non è stato possibile preparare queste pagine: </translation>
    </message>
    <message>
        <source>Please select a printer.</source>
        <translation>Scegli una stampante.</translation>
    </message>
    <message>
        <source>Preview not ready or failed.</source>
        <translation>Anteprima non pronta o non riuscita.</translation>
    </message>
    <message>
        <source>Sending to printer: %1...</source>
        <translation>Invio alla stampante: %1...</translation>
    </message>
    <message>
        <source>Error during printing: </source>
        <translation>Errore durante la stampa: </translation>
    </message>
    <message>
        <source>Error during printing: Exception: unknown error</source>
        <translation>Errore durante la stampa: errore sconosciuto</translation>
    </message>
</context>
<context>
    <name>vl::PrintPreviewPage</name>
    <message>
        <source>Width: %1    Height: %2</source>
        <translation>Larghezza: %1    Altezza: %2</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Verticale</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Orizzontale</translation>
    </message>
    <message>
        <source>Keep inside printable area</source>
        <translation>Resta nell&apos;area stampabile</translation>
    </message>
    <message>
        <source>Quality </source>
        <translation>Qualità </translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normale</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Alta</translation>
    </message>
    <message>
        <source>Printing Area</source>
        <translation>Area di stampa</translation>
    </message>
    <message>
        <source>Units:</source>
        <translation>Unità:</translation>
    </message>
    <message>
        <source>Width (%1)</source>
        <translation>Larghezza (%1)</translation>
    </message>
    <message>
        <source>Height (%1)</source>
        <translation>Altezza (%1)</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Stampa</translation>
    </message>
    <message>
        <source>Save page as PDF...</source>
        <translation>Salva la pagina come PDF...</translation>
    </message>
    <message>
        <source>Printing...</source>
        <translation>Stampa in corso...</translation>
    </message>
    <message>
        <source>Exception: unknown error</source>
        <translation>Errore: errore sconosciuto</translation>
    </message>
    <message>
        <source>The page could not be read: </source>
        <translation>Impossibile leggere la pagina: </translation>
    </message>
    <message>
        <source>Please enter 1 or more copies.</source>
        <translation>Inserisci 1 o più copie.</translation>
    </message>
    <message>
        <source>Error during printing: </source>
        <translation>Errore durante la stampa: </translation>
    </message>
    <message>
        <source>Error during printing: Exception: unknown error</source>
        <translation>Errore durante la stampa: errore sconosciuto</translation>
    </message>
    <message>
        <source>Page saved to </source>
        <translation>Pagina salvata in </translation>
    </message>
    <message>
        <source>Could not save the page: </source>
        <translation>Impossibile salvare la pagina: </translation>
    </message>
</context>
<context>
    <name>vl::PrintSidePanel</name>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Save as PDF</source>
        <translation>Salva come PDF</translation>
    </message>
    <message>
        <source>PDF documents (*.pdf)</source>
        <translation>Documenti PDF (*.pdf)</translation>
    </message>
</context>
<context>
    <name>vl::PrintTiledPage</name>
    <message>
        <source>Auto</source>
        <translation>Automatico</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Verticale</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Orizzontale</translation>
    </message>
    <message>
        <source>Overlap (%1)</source>
        <translation>Sovrapposizione (%1)</translation>
    </message>
    <message>
        <source>Sheets</source>
        <translation>Fogli</translation>
    </message>
    <message>
        <source>Click a sheet to switch it on or off. Drag on the page to print one part only.</source>
        <translation>Fai clic su un foglio per includerlo o escluderlo. Trascina sulla pagina per stamparne solo una parte.</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Pagina intera</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Stampa</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>Salva come PDF...</translation>
    </message>
    <message>
        <source>The sheets were laid out again: sheets switched on or off by hand are back as they started.</source>
        <translation>I fogli sono stati disposti di nuovo: quelli inclusi o esclusi a mano sono tornati come all&apos;inizio.</translation>
    </message>
    <message>
        <source>Printer margins: </source>
        <translation>Margini della stampante: </translation>
    </message>
    <message>
        <source>Printer margins: %1 on each side (the printer does not say)</source>
        <translation>Margini della stampante: %1 per lato (la stampante non li indica)</translation>
    </message>
    <message>
        <source>The page could not be read: </source>
        <translation>Impossibile leggere la pagina: </translation>
    </message>
    <message>
        <source>Preparing the preview and finding empty sheets...</source>
        <translation>Preparazione dell&apos;anteprima e ricerca dei fogli vuoti...</translation>
    </message>
    <message>
        <source>Sheets to print: %1 of %2</source>
        <translation>Fogli da stampare: %1 di %2</translation>
    </message>
    <message>
        <source>Sheets to print: -</source>
        <translation>Fogli da stampare: -</translation>
    </message>
    <message>
        <source>The region fits on one sheet: it prints as one.</source>
        <translation>La zona sta in un foglio: sarà stampata su un foglio solo.</translation>
    </message>
    <message>
        <source>The page fits on one sheet: it prints as one.</source>
        <translation>La pagina sta in un foglio: sarà stampata su un foglio solo.</translation>
    </message>
    <message>
        <source>%1 x %2 sheets, %3</source>
        <translation>%1 x %2 fogli, %3</translation>
    </message>
    <message>
        <source>landscape</source>
        <translation>orizzontale</translation>
    </message>
    <message>
        <source>portrait</source>
        <translation>verticale</translation>
    </message>
    <message>
        <source>Printing...</source>
        <translation>Stampa in corso...</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Salvataggio...</translation>
    </message>
    <message>
        <source>The overlap must be between 0 and 2 inches</source>
        <translation>La sovrapposizione deve essere tra 0 e 2 pollici</translation>
    </message>
    <message>
        <source>The overlap must be between 0 and %1</source>
        <translation>La sovrapposizione deve essere tra 0 e %1</translation>
    </message>
    <message>
        <source>Please enter 1 or more copies.</source>
        <translation>Inserisci 1 o più copie.</translation>
    </message>
    <message>
        <source>Error during printing: </source>
        <translation>Errore durante la stampa: </translation>
    </message>
    <message numerus="yes">
        <source>Saved %1 sheets to %2</source>
        <translation>
            <numerusform>Salvato %1 foglio in %2</numerusform>
            <numerusform>Salvati %1 fogli in %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Could not save the sheets: </source>
        <translation>Impossibile salvare i fogli: </translation>
    </message>
    <message>
        <source>Finding empty sheets...</source>
        <translation>Ricerca dei fogli vuoti...</translation>
    </message>
</context>
<context>
    <name>vl::PrintableArea</name>
    <message>
        <source> and </source>
        <translation> e </translation>
    </message>
    <message>
        <source>left</source>
        <translation>sinistro</translation>
    </message>
    <message>
        <source>top</source>
        <translation>superiore</translation>
    </message>
    <message>
        <source>right</source>
        <translation>destro</translation>
    </message>
    <message>
        <source>bottom</source>
        <translation>inferiore</translation>
    </message>
    <message>
        <source>%1 at the %2 edge</source>
        <translation>%1 sul bordo %2</translation>
    </message>
    <message>
        <source>%1 at the %2 edges</source>
        <translation>%1 sui bordi %2</translation>
    </message>
    <message>
        <source>The printer cannot print %1.</source>
        <translation>La stampante non può stampare %1.</translation>
    </message>
</context>
<context>
    <name>vl::PrinterChoice</name>
    <message>
        <source>Loading printers...</source>
        <translation>Caricamento stampanti...</translation>
    </message>
    <message>
        <source>Select printer</source>
        <translation>Scegli la stampante</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Stampante</translation>
    </message>
</context>
<context>
    <name>vl::PrinterSettings</name>
    <message>
        <source>Scale correction: none</source>
        <translation>Correzione di scala: nessuna</translation>
    </message>
    <message>
        <source>Scale correction: %1 across, %2 down</source>
        <translation>Correzione di scala: %1 in larghezza, %2 in altezza</translation>
    </message>
</context>
<context>
    <name>vl::ProjectorModePage</name>
    <message>
        <source>Top left</source>
        <translation>In alto a sinistra</translation>
    </message>
    <message>
        <source>Top right</source>
        <translation>In alto a destra</translation>
    </message>
    <message>
        <source>Bottom right</source>
        <translation>In basso a destra</translation>
    </message>
    <message>
        <source>Bottom left</source>
        <translation>In basso a sinistra</translation>
    </message>
    <message>
        <source>Frame made in %1 ms</source>
        <translation>Immagine creata in %1 ms</translation>
    </message>
    <message>
        <source>Page %1, %2 x %3 in</source>
        <translation>Pagina %1, %2 x %3 in</translation>
    </message>
    <message>
        <source>The page could not be read</source>
        <translation>Impossibile leggere la pagina</translation>
    </message>
    <message>
        <source>Projector</source>
        <translation>Proiettore</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>Usa</translation>
    </message>
    <message>
        <source>Saved setups</source>
        <translation>Configurazioni salvate</translation>
    </message>
    <message>
        <source>Name, e.g. Cutting table</source>
        <translation>Nome, ad es. Tavolo da taglio</translation>
    </message>
    <message>
        <source>Save setup</source>
        <translation>Salva configurazione</translation>
    </message>
    <message>
        <source>Calibrate corners</source>
        <translation>Calibra gli angoli</translation>
    </message>
    <message>
        <source>Rectangle&apos;s real size</source>
        <translation>Misura reale del rettangolo</translation>
    </message>
    <message>
        <source>Check pattern</source>
        <translation>Griglia di controllo</translation>
    </message>
    <message>
        <source>Page at</source>
        <translation>Pagina a</translation>
    </message>
    <message>
        <source>Turn (clockwise)</source>
        <translation>Ruota (senso orario)</translation>
    </message>
    <message>
        <source>Mirror left-right</source>
        <translation>Specchia sinistra-destra</translation>
    </message>
    <message>
        <source>Light lines on black</source>
        <translation>Linee chiare su nero</translation>
    </message>
    <message>
        <source>Thicker lines</source>
        <translation>Linee più spesse</translation>
    </message>
    <message>
        <source>Blackout (B)</source>
        <translation>Oscura (B)</translation>
    </message>
    <message>
        <source>Close projector</source>
        <translation>Chiudi il proiettore</translation>
    </message>
    <message>
        <source> (not connected)</source>
        <translation> (non collegato)</translation>
    </message>
    <message>
        <source>Screen %1 is not connected</source>
        <translation>Lo schermo %1 non è collegato</translation>
    </message>
    <message>
        <source>Screen %1 is not at %2 x %3 now</source>
        <translation>Lo schermo %1 ora non è a %2 x %3</translation>
    </message>
    <message>
        <source>The corners do not make a quadrilateral: move them apart</source>
        <translation>Gli angoli non formano un quadrilatero: allontanali</translation>
    </message>
    <message>
        <source>Give the setup a name</source>
        <translation>Dai un nome alla configurazione</translation>
    </message>
    <message>
        <source>These corners do not make a setup</source>
        <translation>Questi angoli non formano una configurazione</translation>
    </message>
    <message>
        <source>Setup &quot;%1&quot; saved</source>
        <translation>Configurazione &quot;%1&quot; salvata</translation>
    </message>
    <message>
        <source>No bookmarks on this page</source>
        <translation>Nessun segnalibro in questa pagina</translation>
    </message>
    <message>
        <source>Choose a bookmark</source>
        <translation>Scegli un segnalibro</translation>
    </message>
    <message>
        <source>Reading bookmarks…</source>
        <translation>Lettura dei segnalibri…</translation>
    </message>
    <message>
        <source>Go to</source>
        <translation>Vai a</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Misura</translation>
    </message>
    <message>
        <source>Projector mode</source>
        <translation>Modalità proiettore</translation>
    </message>
    <message>
        <source>What the projector shows</source>
        <translation>Ciò che mostra il proiettore</translation>
    </message>
    <message>
        <source>Page on the table</source>
        <translation>Pagina sul tavolo</translation>
    </message>
    <message>
        <source>Name of the setup</source>
        <translation>Nome della configurazione</translation>
    </message>
    <message>
        <source>Corner</source>
        <translation>Angolo</translation>
    </message>
    <message>
        <source>Real width</source>
        <translation>Larghezza reale</translation>
    </message>
    <message>
        <source>Real height</source>
        <translation>Altezza reale</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Unità</translation>
    </message>
    <message>
        <source>Page at, across</source>
        <translation>Pagina a, in orizzontale</translation>
    </message>
    <message>
        <source>Page at, down</source>
        <translation>Pagina a, in verticale</translation>
    </message>
    <message>
        <source>Beyond the table</source>
        <translation>Oltre il tavolo</translation>
    </message>
</context>
<context>
    <name>vl::ProjectorWindow</name>
    <message>
        <source>Projector</source>
        <translation>Proiettore</translation>
    </message>
</context>
<context>
    <name>vl::ScaleCheckDialog</name>
    <message>
        <source>Check scale</source>
        <translation>Controlla la scala</translation>
    </message>
    <message>
        <source>1. Print the sheet on %1 (%2) with the printer at actual size (100 %).</source>
        <translation>1. Stampa il foglio su %1 (%2) con la stampante a dimensione reale (100 %).</translation>
    </message>
    <message>
        <source>3. Enter what they measure. Every print to this printer is then corrected by the difference.</source>
        <translation>3. Inserisci quanto misurano. Ogni stampa su questa stampante sarà poi corretta della differenza.</translation>
    </message>
    <message>
        <source>Print sheet</source>
        <translation>Stampa il foglio</translation>
    </message>
    <message>
        <source>Save as PDF…</source>
        <translation>Salva come PDF…</translation>
    </message>
    <message>
        <source>Horizontal ruler (%1)</source>
        <translation>Righello orizzontale (%1)</translation>
    </message>
    <message>
        <source>Vertical ruler (%1)</source>
        <translation>Righello verticale (%1)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Save correction</source>
        <translation>Salva la correzione</translation>
    </message>
    <message>
        <source>2. Measure the horizontal %1 %3 and the vertical %2 %3 ruler from their 0 mark to their last mark, to the nearest %4.</source>
        <translation>2. Misura il righello orizzontale da %1 %3 e quello verticale da %2 %3 dalla tacca 0 all&apos;ultima tacca, con una precisione di %4.</translation>
    </message>
    <message>
        <source>half millimetre</source>
        <translation>mezzo millimetro</translation>
    </message>
    <message>
        <source>1/32 in</source>
        <translation>1/32 in</translation>
    </message>
    <message>
        <source>Sending the sheet to %1...</source>
        <translation>Invio del foglio a %1...</translation>
    </message>
    <message>
        <source>Save scale check sheet</source>
        <translation>Salva il foglio di controllo della scala</translation>
    </message>
    <message>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Sheet saved to %1. Print it at actual size (100 %).</source>
        <translation>Foglio salvato in %1. Stampalo a dimensione reale (100 %).</translation>
    </message>
</context>
<context>
    <name>vl::ScaleCorrectionRow</name>
    <message>
        <source>Check scale…</source>
        <translation>Controlla la scala…</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Azzera</translation>
    </message>
</context>
<context>
    <name>vl::ScreenCalibrationDialog</name>
    <message>
        <source>Hold a bank card here</source>
        <translation>Appoggia qui una carta bancaria</translation>
    </message>
    <message>
        <source>Calibrate screen</source>
        <translation>Calibra lo schermo</translation>
    </message>
    <message>
        <source>Screen %1 (%2 x %3 pixels). Hold a bank card to the glass and resize the rectangle until it matches, or measure a line with a ruler.</source>
        <translation>Schermo %1 (%2 x %3 pixel). Appoggia una carta bancaria al vetro e ridimensiona il rettangolo finché coincide, oppure misura una linea con un righello.</translation>
    </message>
    <message>
        <source>Bank card</source>
        <translation>Carta bancaria</translation>
    </message>
    <message>
        <source>Ruler</source>
        <translation>Righello</translation>
    </message>
    <message>
        <source>Card width on screen (pixels)</source>
        <translation>Larghezza della carta sullo schermo (pixel)</translation>
    </message>
    <message>
        <source>The line measures</source>
        <translation>La linea misura</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salva</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Use the system&apos;s value</source>
        <translation>Usa il valore del sistema</translation>
    </message>
    <message>
        <source>%1 pixels per inch</source>
        <translation>%1 pixel per pollice</translation>
    </message>
    <message>
        <source>Enter the length the line measures</source>
        <translation>Inserisci la lunghezza della linea</translation>
    </message>
    <message>
        <source>That measurement cannot be right for a screen: measure again</source>
        <translation>Questa misura non può essere giusta per uno schermo: misura di nuovo</translation>
    </message>
    <message>
        <source>Calibrate with</source>
        <translation>Calibra con</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unità</translation>
    </message>
</context>
<context>
    <name>vl::SessionRenewal</name>
    <message>
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Scarica ora</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Aggiornamento necessario</translation>
    </message>
    <message>
        <source>This version is no longer supported. Please download the new version to continue.</source>
        <translation>Questa versione non è più supportata. Scarica la nuova versione per continuare.</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Aggiornamento disponibile</translation>
    </message>
    <message>
        <source>A new version is available. Would you like to download it now?</source>
        <translation>È disponibile una nuova versione. Vuoi scaricarla ora?</translation>
    </message>
</context>
<context>
    <name>vl::SessionStore</name>
    <message>
        <source>This computer has no secure password store available, so your sign-in will not be remembered: you will need to sign in again the next time you start the application.</source>
        <translation>Questo computer non ha un archivio sicuro per le password, quindi l&apos;accesso non verrà ricordato: dovrai accedere di nuovo al prossimo avvio dell&apos;applicazione.</translation>
    </message>
</context>
<context>
    <name>vl::SplashScreen</name>
    <message>
        <source>The server cannot be reached.
Check your internet connection and try again.</source>
        <translation>Il server non è raggiungibile.
Controlla la connessione a internet e riprova.</translation>
    </message>
    <message>
        <source>The server sent an answer that could not be read.
Please try again in a moment.</source>
        <translation>Il server ha inviato una risposta illeggibile.
Riprova tra un momento.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message>
        <source>Continue offline</source>
        <translation>Continua offline</translation>
    </message>
</context>
<context>
    <name>vl::TilePreviewView</name>
    <message>
        <source>%1, on</source>
        <translation>%1, incluso</translation>
    </message>
    <message>
        <source>%1, off</source>
        <translation>%1, escluso</translation>
    </message>
    <message>
        <source>Sheets</source>
        <translation>Fogli</translation>
    </message>
    <message>
        <source>Arrow keys choose a sheet, Space prints it or leaves it out</source>
        <translation>Le frecce scelgono un foglio, Spazio lo include o lo esclude</translation>
    </message>
</context>
<context>
    <name>vl::ViewerSidePanel</name>
    <message>
        <source>Back</source>
        <translation>Indietro</translation>
    </message>
    <message>
        <source>PRINT</source>
        <translation>STAMPA</translation>
    </message>
    <message>
        <source>Current
Page</source>
        <translation>Pagina
corrente</translation>
    </message>
    <message>
        <source>Multiple
Pages</source>
        <translation>Più
pagine</translation>
    </message>
    <message>
        <source>Tiled
Page</source>
        <translation>Pagina
a fogli</translation>
    </message>
    <message>
        <source>Fit width</source>
        <translation>Adatta alla larghezza</translation>
    </message>
    <message>
        <source>Fit page</source>
        <translation>Adatta alla pagina</translation>
    </message>
    <message>
        <source>Find (Ctrl+F)</source>
        <translation>Cerca (Ctrl+F)</translation>
    </message>
    <message>
        <source>Measure (M)</source>
        <translation>Misura (M)</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Riduci</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Ingrandisci</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Pagina precedente</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Pagina successiva</translation>
    </message>
    <message>
        <source>Page number</source>
        <translation>Numero di pagina</translation>
    </message>
</context>
</TS>
