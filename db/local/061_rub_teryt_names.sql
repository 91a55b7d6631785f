/* Places are looked up by name whatever the case the name was typed or stored in. */
CREATE INDEX DT_TERYT_MIEJSCOWOSCI_UNAZWA ON DT_TERYT_MIEJSCOWOSCI COMPUTED BY (UPPER(NAZWA));
