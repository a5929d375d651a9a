// Every view the main area can show besides the note page: its id, the sidebar's label
// and mark, its title, and the component drawn for it. The sidebar's buttons, the view
// names of the shell's state and the main area all come from this one list.
//
// To plug a real view in, import it and put it as the entry's `component`; it receives
// `ViewProps` (see README.md) and may take any subset of them.
import type { ComponentType } from "react";
import {
  ClipboardList,
  Folder,
  Gauge,
  LayoutGrid,
  Sparkles,
  Tag,
  Users,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import type { LinkIndex, VaultNote } from "../notes/types";
import { lazyPart } from "./lazy_part";
import { ViewPlaceholder } from "./ViewPlaceholder";

/** What the shell hands every view. */
export interface ViewProps {
  /** Every note of the active vault, in load order. */
  notes: VaultNote[];
  /** The link index over `notes` (resolves wiki links and names). */
  linkIndex: LinkIndex;
  /** The active vault's path, exactly as registered. */
  vaultPath: string;
  /** The current note (the one last opened, which stays current while a view is shown), or null. */
  currentNote: VaultNote | null;
  /** The current note's `rel_path`, or null. */
  currentPath: string | null;
  /** The folder the folder view shows: a relative path, "" for the vault's top level. */
  folderPath: string;
  /** Opens a note in the note page (leaves the view). */
  onOpenNote: (note: VaultNote) => void;
  /** Opens the folder view for a relative folder path ("" for the top level). */
  onOpenFolder: (path: string) => void;
}

// The views and the assistant are not needed for the first note: each comes from its own
// chunk when first shown (or when the shell preloads them once the window is idle).
const BusinessOsView = lazyPart<ViewProps>("BusinessOsView", () => import("../views/BusinessOsView").then((m) => m.BusinessOsView));
const AssistantPanel = lazyPart<ViewProps>("AssistantPanel", () => import("../assistant/AssistantPanel").then((m) => m.AssistantPanel));
const TagsView = lazyPart<ViewProps>("TagsView", () => import("../views/TagsView").then((m) => m.TagsView));
const DashboardsView = lazyPart<ViewProps>("DashboardsView", () => import("../views/DashboardsView").then((m) => m.DashboardsView));
const PeopleView = lazyPart<ViewProps>("PeopleView", () => import("../views/PeopleView").then((m) => m.PeopleView));
const ReviewsView = lazyPart<ViewProps>("ReviewsView", () => import("../views/ReviewsView").then((m) => m.ReviewsView));
const HousekeepingView = lazyPart<ViewProps>("HousekeepingView", () => import("../views/HousekeepingView").then((m) => m.HousekeepingView));
const FolderView = lazyPart<ViewProps>("FolderView", () => import("../views/FolderView").then((m) => m.FolderView));

/** Loads every view's chunk ahead of need. */
export function preloadViews(): Promise<unknown> {
  return Promise.all(
    [BusinessOsView, AssistantPanel, TagsView, DashboardsView, PeopleView, ReviewsView, HousekeepingView, FolderView].map((v) =>
      v.preload(),
    ),
  );
}

export interface ViewEntry {
  id: string;
  /** True for the seven views with a button in the sidebar, in the order of the buttons. */
  sidebar: boolean;
  /** The sidebar button's label. */
  label: string;
  mark: LucideIcon;
  /** The view's title, shown by its placeholder. */
  title: string;
  /** The guided tour's anchor on the sidebar button. */
  tourId?: string;
  component: ComponentType<ViewProps>;
}

// A header naming the view, for views that are not part of this build yet.
function placeholder(id: string, detail?: (props: ViewProps) => string): ComponentType<ViewProps> {
  function Placeholder(props: ViewProps) {
    return <ViewPlaceholder id={id} title={viewEntry(id)?.title ?? id} detail={detail?.(props)} />;
  }
  Placeholder.displayName = "Placeholder(" + id + ")";
  return Placeholder;
}

export const VIEWS = [
  {
    id: "cockpit",
    sidebar: true,
    label: "OS",
    mark: Gauge,
    title: "Business OS",
    component: BusinessOsView,
  },
  {
    id: "chat",
    sidebar: true,
    label: "Chat",
    mark: Sparkles,
    title: "Chat",
    tourId: "nav-chat",
    component: AssistantPanel,
  },
  {
    id: "tags",
    sidebar: true,
    label: "Tags",
    mark: Tag,
    title: "Tags",
    component: TagsView,
  },
  {
    id: "dashboards",
    sidebar: true,
    label: "Dash",
    mark: LayoutGrid,
    title: "Dashboards",
    component: DashboardsView,
  },
  {
    id: "people",
    sidebar: true,
    label: "People",
    mark: Users,
    title: "People",
    component: PeopleView,
  },
  {
    id: "reviews",
    sidebar: true,
    label: "Reviews",
    mark: ClipboardList,
    title: "Reviews",
    component: ReviewsView,
  },
  {
    id: "housekeeping",
    sidebar: true,
    label: "Tidy",
    mark: Wrench,
    title: "Housekeeping",
    component: HousekeepingView,
  },
  // Reached from breadcrumbs and Housekeeping, not from a sidebar button.
  {
    id: "folder",
    sidebar: false,
    label: "Folder",
    mark: Folder,
    title: "Folder",
    component: FolderView,
  },
] as const satisfies readonly ViewEntry[];

type Entry = (typeof VIEWS)[number];
/** Every registered view's id. */
export type ViewId = Entry["id"];
/** The views with a sidebar button. */
export type SidebarView = Extract<Entry, { sidebar: true }>["id"];

/** The sidebar's buttons, in order. */
export const SIDEBAR_VIEWS: readonly (ViewEntry & { id: SidebarView })[] = VIEWS.filter(
  (v): v is Extract<Entry, { sidebar: true }> => v.sidebar,
);

/** The registered view with this id, or undefined (the note page is not a registered view). */
export function viewEntry(id: string): ViewEntry | undefined {
  return (VIEWS as readonly ViewEntry[]).find((v) => v.id === id);
}

/** The view the sidebar marks as active: only one of its buttons, or none. */
export function sidebarActiveView(view: string): SidebarView | null {
  return SIDEBAR_VIEWS.find((v) => v.id === view)?.id ?? null;
}
