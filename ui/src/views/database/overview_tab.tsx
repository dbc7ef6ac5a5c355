// The whole store at a glance: connection, databases, largest tables, memory and projects.

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useLoaded } from '../../controls/use_loaded';
import { databaseCommands } from './commands';
import { RowsTable } from './rows_table';
import { PathText } from '../../controls/path_text';

export function OverviewTab() {
  const overview = useLoaded(databaseCommands.overview);
  const value = overview.value;
  return (
    <div data-tab="overview">
      <ErrorText text={overview.error} />
      <div class="row">
        <button onClick={() => void overview.reload()}>Refresh</button>
      </div>
      {value && (
        <>
          <dl class="totals" data-totals="overview">
            <div>
              <dt>Mode</dt>
              <dd>{value.mode}</dd>
            </div>
            <div class="wide">
              <dt>Location</dt>
              <dd>
                <PathText path={value.path} />
              </dd>
            </div>
            <div>
              <dt>Databases</dt>
              <dd>{count(value.databases.length)}</dd>
            </div>
            <div>
              <dt>Tables</dt>
              <dd>{count(value.totalTables)}</dd>
            </div>
            <div>
              <dt>Records</dt>
              <dd>{count(value.totalRecords)}</dd>
            </div>
            <div>
              <dt>Embedded facts</dt>
              <dd>
                {count(value.embeddingCoverage.embedded)} of {count(value.embeddingCoverage.total)}
              </dd>
            </div>
          </dl>
          <fieldset class="panel" data-panel="largest-tables">
            <legend>Largest tables</legend>
            <RowsTable name="records-by-table" rows={value.recordsByTable} columns={['table', 'count']} />
          </fieldset>
          <fieldset class="panel" data-panel="overview-projects">
            <legend>Projects</legend>
            <RowsTable name="projects" rows={value.projects} columns={['name', 'path', 'db_name', 'last_ingested']} empty="No projects." />
          </fieldset>
          <fieldset class="panel" data-panel="recent-facts">
            <legend>Newest memory facts</legend>
            <RowsTable name="recent-facts" rows={value.recentFacts} columns={['content', 'category', 'created_at']} empty="No facts." />
          </fieldset>
        </>
      )}
    </div>
  );
}
