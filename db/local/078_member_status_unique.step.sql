/* One presidium date per resolution: the admission by member, a suspension entry's start and
   end resolutions by member and entry. */
CREATE UNIQUE INDEX UCHWALY_UQ_RESOLUTION ON UCHWALY COMPUTED BY (TYP || '/' || WRK_ID || '/' || COALESCE(ID_ZAWIESZ, 0));
