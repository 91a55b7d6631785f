-- The member states, as in the regional offices' databases: the member lists show their names.
set search_path = drav, public, oracle;

insert into dt_stan (kod, stan) values
  (0, 'N/O'),
  (1, 'czynny'),
  (2, 'zawieszony na życzenie'),
  (3, 'zawieszony przymusowo'),
  (4, 'zawieszony dyscyplinarnie'),
  (5, 'skreślony na życzenie'),
  (6, 'skreślony przymusowo'),
  (7, 'skreślony dyscyplinarnie'),
  (8, 'skreślony zmarł'),
  (9, 'kandydat'),
  (11, 'przeniesiony'),
  (12, 'kandydat przeniesiony');
